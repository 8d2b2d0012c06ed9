/*
 * Copies a range of the frame history into one contiguous vector, reducing each interleaved frame
 * to the single value its channel choice asks for.
 */
#include "readings/HistoryStream.h"

namespace decode {

namespace {

float ValueOf(const float* frame, std::size_t width, const ChannelUsed& channel) {
  switch (channel.kind) {
    case ChannelKind::Single:
      return frame[channel.index];
    case ChannelKind::Mix: {
      float sum = 0;
      for (std::size_t c = 0; c < width; ++c) sum += frame[c];
      return sum * (1.0f / float(width));
    }
    case ChannelKind::Difference:
      // Reads two channels whatever the width; 0.6 and -0.2 give 0.4.
      return 0.5f * (frame[0] - frame[1]);
  }
  return 0;
}

}  // namespace

std::vector<float> StreamFromHistory(const FrameHistory& history, std::size_t width,
                                     const ChannelUsed& channel, std::uint64_t from,
                                     std::uint64_t to) {
  std::vector<float> stream;
  // The difference is unsigned and would wrap if to lay before from.
  stream.reserve(to > from ? to - from : 0);
  for (std::uint64_t at = from; at < to;) {
    const float* values = nullptr;
    const float* peaks = nullptr;
    const std::size_t n = history.Read(at, std::size_t(to - at), values, peaks);
    for (std::size_t i = 0; i < n; ++i)
      stream.push_back(ValueOf(values + i * width, width, channel));
    // A read may return fewer frames than asked, so the next one resumes where it stopped.
    at += n;
  }
  return stream;
}

}  // namespace decode
