// Recordings for the decoder's tests, made in memory: a tape rendered by the real synthesiser,
// then degraded the way tapes and digitising degrade it. Every degradation is deterministic
// (seeded), so a failing case replays.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "M5Format.h"
#include "RecordingDecoder.h"
#include "Synthesiser.h"

namespace recordings {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<float>;

// Whole blocks with their checksums: a header "H" of 31 bytes naming "GAME", then data blocks
// of the given lengths with seeded random contents.
inline Bytes MakeTape(std::vector<std::size_t> dataLengths, std::uint32_t seed = 7) {
  Bytes tape;
  Bytes header(31, 0);
  header[0] = 1;
  const char name[] = "GAME     ";
  std::copy(name, name + 9, header.begin() + 1);
  header[10] = 0x00, header[11] = 0x80;  // load 0x8000
  header[12] = 0x34, header[13] = 0x12;  // length 0x1234
  header[14] = 0x10, header[15] = 0x80;  // start 0x8010
  const Bytes h = tape::MakeBlock(tape::kHeaderBlockType, header);
  tape.insert(tape.end(), h.begin(), h.end());
  std::mt19937 random(seed);
  for (std::size_t length : dataLengths) {
    Bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    const Bytes d = tape::MakeBlock(tape::kDataBlockType, data);
    tape.insert(tape.end(), d.begin(), d.end());
  }
  return tape;
}

inline Bytes StandardTape() {
  return MakeTape({256, 40, 1});
}

// The tape as "m5 to wave" renders it at rate, full scale 1.0, mono.
inline Samples Synthesise(const Bytes& tape, std::int32_t rate, bool fixChecksum = false) {
  Samples out;
  tape::Synthesiser synthesiser(rate, [&out](const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      const auto v = static_cast<std::int16_t>(data[i] | (data[i + 1] << 8));
      out.push_back(float(v) / 32768.0f);
    }
  });
  for (std::size_t at = 0; at < tape.size();) {
    const std::size_t size = tape::BlockSize(tape[at + 1]);
    synthesiser.Block(tape.data() + at, size, fixChecksum);
    at += size;
  }
  synthesiser.Finish();
  return out;
}

// Where each block's leader begins and its trailing cycle ends in a rendering, in samples: the
// synthesiser's own counts, the truth the report is held to.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
inline std::vector<Span> BlockSpans(const Bytes& tape, std::int32_t rate) {
  std::vector<Span> spans;
  std::uint64_t samples = 0;
  tape::Synthesiser synthesiser(rate, [](const std::uint8_t*, std::size_t) {});
  const std::uint64_t leadIn = static_cast<std::uint64_t>(rate / 10);
  const std::uint64_t gap = static_cast<std::uint64_t>(std::nearbyint(rate / 10.0));
  for (std::size_t at = 0; at < tape.size();) {
    const std::size_t size = tape::BlockSize(tape[at + 1]);
    synthesiser.Block(tape.data() + at, size, false);
    spans.push_back({samples + leadIn, synthesiser.Samples() - gap});
    samples = synthesiser.Samples();
    at += size;
  }
  return spans;
}

// Values of y at fractional positions of x, linearly interpolated: a resampling or a speed
// change when step is constant, wow and flutter when it varies.
template <typename Step>
Samples Warp(const Samples& x, Step&& step) {
  Samples y;
  double t = 0;
  for (std::size_t i = 0; t + 1 < double(x.size()); ++i) {
    const std::size_t k = static_cast<std::size_t>(t);
    const double f = t - double(k);
    y.push_back(static_cast<float>(x[k] * (1 - f) + x[k + 1] * f));
    t += step(i);
  }
  return y;
}

// Played back speed times faster than recorded.
inline Samples Speed(const Samples& x, double speed) {
  return Warp(x, [speed](std::size_t) { return speed; });
}

// Speed varying by depth (peak to peak, as a fraction) at hz cycles per second.
inline Samples Wobble(const Samples& x, double rate, double depth, double hz) {
  return Warp(x, [=](std::size_t i) {
    return 1 + 0.5 * depth * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
  });
}

// A one-pole low-pass at hz: the head's and the tape's high-frequency loss, and the phase
// shift that comes with it.
inline void LowPass(Samples& x, double rate, double hz) {
  const double a = std::exp(-2 * std::numbers::pi * hz / rate);
  double y = 0;
  for (float& v : x) {
    y = (1 - a) * v + a * y;
    v = static_cast<float>(y);
  }
}

// A second-order all-pass section at hz of quality q: a head's phase turning, which leaves every
// tone's level as it was.
inline void AllPass(Samples& x, double rate, double hz, double q) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha, a1 = -2 * std::cos(w), a2 = 1 - alpha;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& v : x) {
    const double y = (a2 * v + a1 * x1 + a0 * x2 - a1 * y1 - a2 * y2) / a0;
    x2 = x1, x1 = v, y2 = y1, y1 = y;
    v = static_cast<float>(y);
  }
}

// A one-pole high-pass at hz: AC coupling, which tilts every half-cycle.
inline void HighPass(Samples& x, double rate, double hz) {
  const double a = std::exp(-2 * std::numbers::pi * hz / rate);
  double previous = 0, y = 0;
  for (float& v : x) {
    y = a * (y + v - previous);
    previous = v;
    v = static_cast<float>(y);
  }
}

inline void Scale(Samples& x, double gain) {
  for (float& v : x) v = static_cast<float>(v * gain);
}

inline double Rms(const Samples& x) {
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  return std::sqrt(sum / double(x.size()));
}

// White Gaussian noise at the given signal-to-noise ratio, against the rms of the whole
// recording.
inline void AddNoise(Samples& x, double snrDb, std::uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0, Rms(x) * std::pow(10, -snrDb / 20));
  for (float& v : x) v = static_cast<float>(v + normal(random));
}

inline void AddHum(Samples& x, double rate, double amplitude, double hz = 50) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(x[i] +
                              amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
  }
}

// Samples of silence (or of seeded noise at the given rms) before and after.
inline Samples Pad(const Samples& x, std::size_t before, std::size_t after, double noise = 0) {
  Samples y(before, 0.0f);
  y.insert(y.end(), x.begin(), x.end());
  y.resize(y.size() + after, 0.0f);
  if (noise > 0) {
    std::mt19937 random(3);
    std::normal_distribution<double> normal(0, noise);
    for (float& v : y) v = static_cast<float>(v + normal(random));
  }
  return y;
}

// Two channels from two mono signals, interleaved.
inline Samples Stereo(const Samples& left, const Samples& right) {
  Samples y;
  y.reserve(2 * left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    y.push_back(left[i]);
    y.push_back(i < right.size() ? right[i] : 0.0f);
  }
  return y;
}

// Decodes interleaved frames, fed in chunks of chunk values (0: all at once).
inline std::vector<decode::DecodedBlock> Decode(std::span<const float> values,
                                                decode::DecoderOptions options,
                                                std::size_t chunk = 0) {
  decode::RecordingDecoder decoder(options);
  if (chunk == 0) chunk = values.size() + 1;
  for (std::size_t at = 0; at < values.size(); at += chunk) {
    decoder.Feed(values.subspan(at, std::min(chunk, values.size() - at)));
  }
  decoder.Finish();
  return decoder.Blocks();
}

inline decode::DecoderOptions Options(double rate, int channels = 1) {
  decode::DecoderOptions options;
  options.sampleRate = rate;
  options.channels = channels;
  return options;
}

// The tape the blocks make, back to back.
inline Bytes TapeOf(const std::vector<decode::DecodedBlock>& blocks) {
  Bytes tape;
  for (const auto& block : blocks) tape.insert(tape.end(), block.bytes.begin(), block.bytes.end());
  return tape;
}

}  // namespace recordings
