#include "PlayTape.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Errors.h"
#include "M5Format.h"
#include "Synthesiser.h"
#include "WaveLength.h"

namespace deck {
namespace {

// Frames handed to the device at once: the progress line and a stop follow within one.
constexpr std::size_t kWriteFrames = 4096;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The block's samples at the level, each frame repeated over the device's channels.
std::vector<std::int16_t> ForDevice(const std::vector<std::int16_t>& samples, double levelDb,
                                    int channels) {
  const double gain = std::pow(10.0, levelDb / 20.0);
  std::vector<std::int16_t> out;
  out.reserve(samples.size() * static_cast<std::size_t>(channels));
  for (const std::int16_t sample : samples) {
    // At 0 dB nothing is computed: the samples go out exactly as they were made.
    const std::int16_t level =
        levelDb == 0 ? sample : static_cast<std::int16_t>(std::lround(sample * gain));
    out.insert(out.end(), static_cast<std::size_t>(channels), level);
  }
  return out;
}

}  // namespace

PlayOutcome PlayTape(const PlayRequest& request) {
  const std::vector<tape::BlockView> blocks = tape::SplitBlocks(request.tape);
  if (request.from < 1 || request.from > blocks.size()) {
    throw tape::Error("The tape has " + std::to_string(blocks.size()) +
                      (blocks.size() == 1 ? " block" : " blocks") + ": there is no block " +
                      std::to_string(request.from) + " to play from");
  }
  if (!(request.levelDb >= kLowestLevelDb && request.levelDb <= kHighestLevelDb)) {
    throw tape::Error("The level " + Number(request.levelDb) + " dB is outside " +
                      Number(kLowestLevelDb) + " to " + Number(kHighestLevelDb) + " dB");
  }
  device::SoundOutput& output = *request.output;
  const device::SoundFormat format = output.Format();
  const auto channels = static_cast<std::size_t>(format.channels);

  tape::WaveLength length(format.rate);
  for (std::size_t b = request.from - 1; b < blocks.size(); ++b) {
    length.Block(blocks[b].bytes.data(), blocks[b].bytes.size(), request.fixChecksum);
  }
  const std::uint64_t total = length.Samples();

  std::vector<std::int16_t> made;
  tape::Synthesiser synthesiser(format.rate, [&made](const std::uint8_t* data, std::size_t size) {
    // The synthesiser's bytes are little-endian whatever the host.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      made.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
    }
  });
  PlayOutcome outcome;
  outcome.last.blocks = blocks.size();
  std::uint64_t played = 0;
  for (std::size_t b = request.from - 1; b < blocks.size(); ++b) {
    made.clear();
    synthesiser.Block(blocks[b].bytes.data(), blocks[b].bytes.size(), request.fixChecksum);
    synthesiser.Finish();
    const std::vector<std::int16_t> samples = ForDevice(made, request.levelDb, format.channels);
    outcome.last.block = b + 1;
    for (std::size_t at = 0; at < samples.size();) {
      if (request.stopRequested && request.stopRequested()) {
        output.Stop();
        outcome.end = PlayEnd::Stopped;
        return outcome;
      }
      // Told before each chunk, so that the line names what is about to sound.
      outcome.last.secondsLeft = double(total - std::min(total, played)) / format.rate;
      if (request.progress) request.progress(outcome.last);
      const std::size_t now = std::min(samples.size() - at, kWriteFrames * channels);
      const std::size_t taken =
          output.Write(std::span<const std::int16_t>(samples.data() + at, now));
      at += taken;
      played += taken / channels;
    }
  }
  outcome.last.secondsLeft = 0;
  if (request.progress) request.progress(outcome.last);
  output.Finish();
  // A stop asked for while the last samples drained cut that wait short.
  if (request.stopRequested && request.stopRequested()) {
    output.Stop();
    outcome.end = PlayEnd::Stopped;
  }
  return outcome;
}

}  // namespace deck
