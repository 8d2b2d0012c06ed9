/*
 * Parses a typed rate and either accepts it or words a refusal; the rate counts only when refusal
 * is empty.
 */
#include "SampleRates.h"

#include <charconv>

namespace tape {

RateChoice ChooseRate(const std::string& text, RateRange range, const std::string& holder,
                      bool force, const std::string& forceHint) {
  std::int64_t rate = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
  // A number too big for 64 bits is still a whole number, so it is refused below as out of range.
  // "44100Hz" fails here because parsing stops before the end.
  const bool whole = !text.empty() && end == text.data() + text.size() &&
                     (error == std::errc() || error == std::errc::result_out_of_range);
  RateChoice choice;
  if (!whole) {
    choice.refusal = "'" + text + "' is not a whole number of samples per second";
    return choice;
  }
  // Testing range.lowest here sends -5 to the range message below, while 1000 gets the hint about
  // forcing.
  if (error == std::errc() && rate >= range.lowest && rate < kLowestUsefulRate && !force) {
    choice.refusal = text + " is below " + std::to_string(kLowestUsefulRate) +
                     ", which no decoder reads back; " + forceHint + " to write it all the same";
    return choice;
  }
  if (error != std::errc() || rate < range.lowest || rate > range.highest) {
    choice.refusal = text + " is outside " + std::to_string(range.lowest) + " to " +
                     std::to_string(range.highest) + ", the rates " + holder + " can hold";
    return choice;
  }
  choice.rate = static_cast<std::int32_t>(rate);
  return choice;
}

}  // namespace tape
