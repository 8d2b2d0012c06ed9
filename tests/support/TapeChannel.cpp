/*
 * Turns a tape into a simulated recording of it. A producer renders the blocks as a waveform, a
 * transport replays it at an uneven speed, and head filters, hiss, hum, drift, level control,
 * clipping and dropouts act on it before a sound card resamples and quantises it. DrawChannel
 * picks the parameters from a seed, and RecordThroughChannel applies them in turn to one buffer at
 * the analogue rate. Hiss and hum are scaled to the signal power measured after the head filters,
 * so the stages cannot be reordered freely. Random values come from seeded generators, so a new or
 * moved draw changes what later ones give.
 */
#include "TapeChannel.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

#include "LittleEndian.h"
#include "M5Format.h"
#include "Signal.h"
#include "Synthesiser.h"

namespace testing_support {

namespace {

// The chain runs at this rate between the transport and the sound card: well above every tone
// and the hiss band, so that the card's rate is the only sampling that matters.
constexpr double kAnalogRate = 96000;
// The other deck's tones, and how much faster its fast mode runs.
constexpr double kOtherOneHz = 2048;
constexpr double kOtherZeroHz = 1024;
constexpr double kOtherFastFactor = 1.3;
constexpr int kOtherHeaderLeader = 4000;
constexpr int kOtherDataLeader = 256;
// Silence around the signal of every producer.
constexpr double kQuietSeconds = 0.3;
// The transport's speed, producer and deviation together, stays within this range.
constexpr double kSlowestSpeed = 0.65;
constexpr double kFastestSpeed = 1.3;
// Signal power is measured over windows of this length, among those at least this fraction of
// the loudest: the signal while it plays, not the silence between blocks.
constexpr double kPowerWindowSeconds = 0.01;
// This is a fraction of power, so a quarter means half the amplitude.
constexpr double kActiveFraction = 0.25;
// Hum's harmonics, relative to the fundamental (a rectifier's odd ones are strong).
constexpr double kHumHarmonics[] = {1.0, 0.5, 0.7, 0.3, 0.45, 0.2, 0.3};
// A level control: attack time, the level it aims at and the most it raises.
constexpr double kAttackSeconds = 0.005;
constexpr double kMaxGain = 10;
// Dropouts fade in and out over this long.
constexpr double kDropoutRampSeconds = 0.001;
// The sound card's anti-alias filter sits at this fraction of its rate.
constexpr double kAntiAliasFraction = 0.45;
// Header block's data bytes as the machine writes it.
constexpr std::size_t kHeaderData = 31;

// A second-order filter in transposed direct form II, with coefficients already divided by a0. z1
// and z2 carry its past from sample to sample, so each signal needs its own copy and must be fed
// in order. The default coefficients pass the input through unchanged.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double operator()(double x) {
    const double y = b0 * x + z1;
    // Uses the old z2, so it has to come before z2 is overwritten.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

enum class Kind { LowPass, HighPass, AllPass };

// Works out the coefficients for a corner or centre at hz with the bilinear-transform formulas
// common for audio filters. q must be above 0, since alpha divides by it. The returned filter
// starts with a silent past.
Biquad Design(Kind kind, double hz, double q, double rate) {
  // Held below half the rate, where w would reach pi, alpha would drop to 0 and the filter would
  // stop being stable.
  const double w = 2 * std::numbers::pi * std::min(hz, 0.49 * rate) / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  Biquad f;
  switch (kind) {
    case Kind::LowPass:
      f.b0 = (1 - c) / 2 / a0;
      f.b1 = (1 - c) / a0;
      f.b2 = f.b0;
      break;
    case Kind::HighPass:
      f.b0 = (1 + c) / 2 / a0;
      f.b1 = -(1 + c) / a0;
      f.b2 = f.b0;
      break;
    case Kind::AllPass:
      f.b0 = (1 - alpha) / a0;
      f.b1 = -2 * c / a0;
      // An all-pass has its denominator's coefficients in reverse order on top, so b2 is (1 +
      // alpha) / a0, which is 1. It shifts phase and leaves amplitudes alone.
      f.b2 = 1;
      break;
  }
  f.a1 = -2 * c / a0;
  f.a2 = (1 - alpha) / a0;
  return f;
}

double Uniform(std::mt19937_64& r, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(r);
}

bool Chance(std::mt19937_64& r, double p) {
  return Uniform(r, 0, 1) < p;
}

// One channel of samples, nominally within -1 to 1, at the producer's own rate. The transport
// converts it to the analogue rate when it reads it.
struct Source {
  double rate = kAnalogRate;
  std::vector<float> samples;
};

Source Synthesised(const Bytes& tape) {
  Source s;
  s.rate = kAnalogRate;
  s.samples.assign(static_cast<std::size_t>(kQuietSeconds * s.rate), 0.0f);
  tape::Synthesiser synth(static_cast<std::int32_t>(s.rate),
                          [&](const std::uint8_t* data, std::size_t size) {
                            // Joins little-endian byte pairs: 0x00, 0x80 becomes -32768 and then
                            // -1.0. A pair has to lie within one hand-off, as nothing is kept
                            // between calls.
                            for (std::size_t i = 0; i + 1 < size; i += 2) {
                              const auto v = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
                              s.samples.push_back(float(v) / 32768.0f);
                            }
                          });
  for (const tape::BlockView& b : tape::SplitBlocks(tape)) {
    synth.Block(b.bytes.data(), b.bytes.size(), false);
  }
  // Has to come before the closing silence is added, because it may still hand on samples.
  synth.Finish();
  s.samples.resize(s.samples.size() + static_cast<std::size_t>(kQuietSeconds * s.rate), 0.0f);
  return s;
}

// Quotes a path for the shell. Inside single quotes only the quote itself is special, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Has the external program render the tape: the blocks go into a temporary file behind a 16-byte
// header, and the WAVE file that comes back is read into samples. Any failure throws, so no
// half-read recording reaches the channel.
Source Castool(const Bytes& tape, const std::string& castool) {
  TempDir dir("tallowin-channel");
  Bytes cas = {'S', 'O', 'R', 'D', 'M', '5', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  cas.insert(cas.end(), tape.begin(), tape.end());
  WriteFile(dir / "tape.cas", cas);
  const std::string command = Quoted(castool) + " convert sordm5 " + Quoted(dir / "tape.cas") +
                              " " + Quoted(dir / "tape.wav") + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  if (status != 0) throw std::runtime_error("castool failed: " + command);
  const Bytes wav = ReadFile(dir / "tape.wav");
  // castool writes plain 16-bit mono PCM: walk the chunks to fmt and data.
  Source s;
  // Skips the 12 bytes of the RIFF header. Each chunk then starts with a 4-byte id and a 4-byte
  // size.
  std::size_t at = 12;
  bool format = false;
  while (at + 8 <= wav.size()) {
    const std::uint32_t size = ReadLe32(wav, at + 4);
    const std::string id(wav.begin() + at, wav.begin() + at + 4);
    if (id == "fmt " && size >= 16) {
      // Offsets count from the chunk's id, with its body at 8: channels at 10, sample rate at 12,
      // bits per sample at 22.
      if (ReadLe16(wav, at + 10) != 1 || ReadLe16(wav, at + 22) != 16) {
        throw std::runtime_error("castool wrote other than 16-bit mono");
      }
      s.rate = ReadLe32(wav, at + 12);
      format = true;
    } else if (id == "data" && format) {
      // Limits the stated size to the bytes present: with a size of 4000 but only 1001 bytes left,
      // 500 samples are read.
      const std::size_t n = std::min<std::size_t>(size, wav.size() - at - 8) / 2;
      s.samples.assign(static_cast<std::size_t>(kQuietSeconds * s.rate), 0.0f);
      for (std::size_t i = 0; i < n; ++i) {
        s.samples.push_back(float(static_cast<std::int16_t>(ReadLe16(wav, at + 8 + 2 * i))) /
                            32768.0f);
      }
      s.samples.resize(s.samples.size() + static_cast<std::size_t>(kQuietSeconds * s.rate));
      return s;
    }
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("castool's recording holds no data");
}

// The other deck: every cycle a square wave beginning high; a block is a leader of 1 bits, then
// each byte as a 0 start bit, 8 bits least significant first and a 1 stop bit, and the next
// block's leader follows at once.
Source OtherDeck(const Bytes& tape, double factor) {
  Source s;
  s.rate = kAnalogRate;
  s.samples.assign(static_cast<std::size_t>(kQuietSeconds * s.rate), 0.0f);
  double phase = 0;  // in samples, of where the next cycle begins
  const auto cycle = [&](double hz) {
    // Half a cycle in samples, usually not whole: 2048 Hz at 96000 gives 23.4375. phase keeps the
    // fraction, so halves come out as 23 or 24 samples and rounding errors do not add up over a
    // block.
    const double half = s.rate / (hz * factor) / 2;
    phase += half;
    while (double(s.samples.size()) < phase) s.samples.push_back(0.8f);
    phase += half;
    while (double(s.samples.size()) < phase) s.samples.push_back(-0.8f);
  };
  const auto bit = [&](bool one) { cycle(one ? kOtherOneHz : kOtherZeroHz); };
  phase = double(s.samples.size());
  for (const tape::BlockView& b : tape::SplitBlocks(tape)) {
    // At factor 1 the header's leader lasts 4000 / 2048, about 1.95 seconds, and a data block's
    // 0.125 seconds.
    const int leader = b.Type() == tape::kHeaderBlockType ? kOtherHeaderLeader : kOtherDataLeader;
    for (int i = 0; i < leader; ++i) bit(true);
    for (std::uint8_t byte : b.bytes) {
      bit(false);
      for (int k = 0; k < 8; ++k) bit((byte >> k) & 1);
      bit(true);
    }
  }
  // A last cycle so that the final stop bit is closed by an edge.
  bit(true);
  s.samples.resize(s.samples.size() + static_cast<std::size_t>(kQuietSeconds * s.rate), 0.0f);
  return s;
}

// Catmull-Rom interpolation between the two samples around at, using one more neighbour on each
// side. It passes through the samples themselves; halfway between the middle two of 0, 1, 1, 0 it
// gives 1.125. Positions outside x read as 0, so at may be negative, and floor keeps t within 0 to
// 1 there too.
double Cubic(const std::vector<float>& x, double at) {
  const auto i = static_cast<std::ptrdiff_t>(std::floor(at));
  const double t = at - double(i);
  const auto get = [&](std::ptrdiff_t k) {
    return k < 0 || k >= std::ptrdiff_t(x.size()) ? 0.0 : double(x[std::size_t(k)]);
  };
  const double p0 = get(i - 1), p1 = get(i), p2 = get(i + 1), p3 = get(i + 2);
  return p1 +
         0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

// Power of x while the signal plays.
double ActivePower(const std::vector<double>& x) {
  // 960 samples. A shorter remainder at the end is left out, and an x shorter than one window
  // gives a power of 0.
  const auto window = static_cast<std::size_t>(kPowerWindowSeconds * kAnalogRate);
  std::vector<double> powers;
  for (std::size_t i = 0; i + window <= x.size(); i += window) {
    double sum = 0;
    for (std::size_t k = i; k < i + window; ++k) sum += x[k] * x[k];
    powers.push_back(sum / double(window));
  }
  const double loudest = powers.empty() ? 0 : *std::max_element(powers.begin(), powers.end());
  double sum = 0;
  int n = 0;
  for (double p : powers) {
    // Window powers of 1.0, 0.5 and 0.1 keep the first two and give a mean of 0.75.
    if (p >= kActiveFraction * loudest) {
      sum += p;
      ++n;
    }
  }
  return n > 0 ? sum / n : 0;
}

// The distribution is made afresh on each call, so no spare value is carried over and the result
// depends on the generator alone.
double Gaussian(std::mt19937_64& r) {
  return std::normal_distribution<double>(0, 1)(r);
}

}  // namespace

const char* ProducerText(Producer producer) {
  switch (producer) {
    case Producer::Synthesiser:
      return "synth";
    case Producer::Castool:
      return "castool";
    case Producer::OtherDeck:
      return "other";
    case Producer::OtherDeckFast:
      return "other-fast";
  }
  return "?";
}

namespace {

const char* SecondText(SecondChannel s) {
  switch (s) {
    case SecondChannel::None:
      return "mono";
    case SecondChannel::Same:
      return "same";
    case SecondChannel::Noisy:
      return "noisy";
    case SecondChannel::Silent:
      return "silent";
    case SecondChannel::Inverted:
      return "inverted";
    case SecondChannel::Late:
      return "late";
  }
  return "?";
}

// The producer's fast tone relative to tape::kShortCycleHz, expressed as a tape speed. DrawChannel
// uses it to keep the total speed in range, and RecordThroughChannel divides it out again because
// OtherDeck's waveform already has those tones.
double ProducerSpeed(Producer p) {
  switch (p) {
    case Producer::OtherDeck:
      return kOtherOneHz / tape::kShortCycleHz;
    case Producer::OtherDeckFast:
      return kOtherFastFactor * kOtherOneHz / tape::kShortCycleHz;
    default:
      return 1;
  }
}

}  // namespace

ChannelParameters DrawChannel(std::uint64_t seed, Strength strength) {
  // The multiplication wraps modulo 2^64, which is well defined for unsigned values, and it sets
  // neighbouring seeds far apart.
  std::mt19937_64 r(seed * 0x9E3779B97F4A7C15ull + 1);
  ChannelParameters p;
  p.seed = seed;
  const double pick = Uniform(r, 0, 1);
  // Shares of 40, 30, 15 and 15 per cent.
  p.producer = pick < 0.4    ? Producer::Synthesiser
               : pick < 0.7  ? Producer::Castool
               : pick < 0.85 ? Producer::OtherDeck
                             : Producer::OtherDeckFast;
  const bool hard = strength != Strength::Mild;
  // A speed error either way, but never below the slowest transport.
  double error = hard ? Uniform(r, 0.05, 0.10) : Uniform(r, 0, 0.02);
  // Chance stands first so that its draw happens even when the range rules out a slower tape; the
  // error then stays positive.
  if (Chance(r, 0.5) && ProducerSpeed(p.producer) * (1 - error) >= kSlowestSpeed) error = -error;
  p.speed = std::clamp(ProducerSpeed(p.producer) * (1 + error), kSlowestSpeed, kFastestSpeed);
  p.wowDepth = hard ? Uniform(r, 0.01, 0.02) : Uniform(r, 0, 0.003);
  p.wowHz = Uniform(r, 0.5, 2.0);
  p.flutterDepth = hard ? Uniform(r, 0.002, 0.005) : Uniform(r, 0, 0.001);
  p.flutterHz = Uniform(r, 6, 15);
  p.highPassHz = Uniform(r, 40, 150);
  p.lowPassHz = hard ? Uniform(r, 3000, 5000) : Uniform(r, 6000, 12000);
  p.lowPassQ = Uniform(r, 0.6, 1.0);
  const int passes = hard ? (Chance(r, 0.5) ? 2 : 1) : (Chance(r, 0.3) ? 1 : 0);
  // The braces fix the order of the two draws, frequency before q, which function arguments would
  // not.
  for (int i = 0; i < passes; ++i)
    p.allPasses.push_back({Uniform(r, 1000, 4000), Uniform(r, 0.5, 1.2)});
  // The only setting in which Moderate and Hard differ. 10 dB means hiss at a tenth of the
  // signal's power, 20 dB at a hundredth.
  p.snrDb = strength == Strength::Hard       ? Uniform(r, 10, 14)
            : strength == Strength::Moderate ? Uniform(r, 14, 20)
                                             : Uniform(r, 25, 40);
  p.humHz = Chance(r, 0.5) ? 50 : 60;
  p.humDb = hard ? Uniform(r, 6, 12) : Uniform(r, 20, 40);
  p.dc = Uniform(r, -1, 1) * (hard ? 0.1 : 0.02);
  p.driftDepth = hard ? Uniform(r, 0.1, 0.3) : Uniform(r, 0, 0.05);
  p.driftHz = Uniform(r, 0.05, 0.3);
  p.levelControl = Chance(r, hard ? 0.5 : 0.2);
  p.releaseSeconds = Uniform(r, 0.3, 2);
  // 2 means no clipping, since only values below 1 take effect. A mild channel makes no draw here.
  p.clip = hard && Chance(r, 0.5) ? Uniform(r, 0.6, 0.95) : 2;
  // The cast drops the fraction, so 0, 1 and 2 are equally likely.
  p.dropouts = hard ? static_cast<int>(Uniform(r, 0, 3)) : 0;
  p.dropoutSeconds = Uniform(r, 0.002, 0.008);
  p.dropoutDb = Uniform(r, 6, 15);
  // A third at 11025, the rest at 22050 to 48000.
  static constexpr int kRates[] = {22050, 32000, 44100, 48000};
  p.sampleRate = Chance(r, 1.0 / 3) ? 11025 : kRates[std::uniform_int_distribution<int>(0, 3)(r)];
  // 16 is listed twice to give it half of the draws.
  static constexpr int kBits[] = {8, 16, 16, 24};
  p.bits = kBits[std::uniform_int_distribution<int>(0, 3)(r)];
  p.peakLevel = Uniform(r, 0.3, 0.9);
  // Mono is listed twice, so it comes up in two draws of seven.
  static constexpr SecondChannel kSeconds[] = {
      SecondChannel::None,   SecondChannel::None,     SecondChannel::Same, SecondChannel::Noisy,
      SecondChannel::Silent, SecondChannel::Inverted, SecondChannel::Late};
  p.second = kSeconds[std::uniform_int_distribution<int>(0, 6)(r)];
  p.lateSeconds = Uniform(r, 0.00005, 0.0005);
  p.secondSnrDb = Uniform(r, -3, 3);
  return p;
}

// A summary, not a full record: wow rate, clip depth and peak level, among others, are left out.
// The seed brings them back through DrawChannel, given the same strength.
std::string Describe(const ChannelParameters& p) {
  std::ostringstream o;
  o.setf(std::ios::fixed);
  o.precision(2);
  o << "seed " << p.seed << " " << ProducerText(p.producer) << " " << p.sampleRate << "Hz/"
    << p.bits << "b " << SecondText(p.second) << " speed " << p.speed << " wow " << 100 * p.wowDepth
    << "% flutter " << 100 * p.flutterDepth << "% band " << int(p.highPassHz) << "-"
    << int(p.lowPassHz) << " allpass";
  for (const AllPass& a : p.allPasses) o << " " << int(a.hz) << "/" << a.q;
  if (p.allPasses.empty()) o << " none";
  o.precision(1);
  o << " snr " << p.snrDb << "dB hum " << p.humDb << "dB@" << int(p.humHz) << " dc " << p.dc
    << " drift " << p.driftDepth << (p.levelControl ? " alc" : "") << (p.clip < 1 ? " clip" : "")
    << " dropouts " << p.dropouts;
  return o.str();
}

// One header block, then 3 to 5 data blocks of 1 to 256 random bytes, the same for the same seed.
Bytes ChannelTape(std::uint64_t seed) {
  std::mt19937_64 r(seed ^ 0xA5A5A5A5u);
  Bytes tape;
  const auto add = [&](std::uint8_t type, std::size_t length) {
    Bytes data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(r());
    const Bytes block = tape::MakeBlock(type, data);
    tape.insert(tape.end(), block.begin(), block.end());
  };
  add(tape::kHeaderBlockType, kHeaderData);
  const int blocks = std::uniform_int_distribution<int>(3, 5)(r);
  for (int i = 0; i < blocks; ++i) {
    add(tape::kDataBlockType, std::uniform_int_distribution<std::size_t>(1, 256)(r));
  }
  return tape;
}

ChannelRecording RecordThroughChannel(const Bytes& tape, const ChannelParameters& p,
                                      const std::string& castool) {
  // Separate from DrawChannel's generator, so a caller may change a parameter by hand and still
  // get a repeatable recording.
  std::mt19937_64 r(p.seed * 31 + 7);
  Source source;
  switch (p.producer) {
    case Producer::Synthesiser:
      source = Synthesised(tape);
      break;
    case Producer::Castool:
      source = Castool(tape, castool);
      break;
    case Producer::OtherDeck:
      source = OtherDeck(tape, 1);
      break;
    case Producer::OtherDeckFast:
      source = OtherDeck(tape, kOtherFastFactor);
      break;
  }
  // Transport: the source is read at the tape's speed, which wow and flutter modulate.
  const double speed = p.speed / ProducerSpeed(p.producer);
  const double sourceSeconds = double(source.samples.size()) / source.rate;
  const double wowPhase = Uniform(r, 0, 2 * std::numbers::pi);
  const double flutterPhase = Uniform(r, 0, 2 * std::numbers::pi);
  std::vector<double> x;
  x.reserve(static_cast<std::size_t>(sourceSeconds / speed * kAnalogRate * 1.1));
  double at = 0;  // seconds of the source
  for (std::size_t n = 0; at < sourceSeconds; ++n) {
    // A faster tape takes larger steps through the source, giving fewer samples and higher tones.
    x.push_back(Cubic(source.samples, at * source.rate));
    const double t = double(n) / kAnalogRate;
    const double v =
        speed * (1 + p.wowDepth * std::sin(2 * std::numbers::pi * p.wowHz * t + wowPhase) +
                 p.flutterDepth * std::sin(2 * std::numbers::pi * p.flutterHz * t + flutterPhase));
    // The loop ends only if v stays above 0. DrawChannel's depths add up to at most 0.025, well
    // short of the 1 that would stop the tape.
    at += v / kAnalogRate;
  }
  source.samples.clear();
  source.samples.shrink_to_fit();
  // Head, and hiss through the same response.
  std::vector<Biquad> head = {
      Design(Kind::HighPass, p.highPassHz, std::numbers::sqrt2 / 2, kAnalogRate),
      Design(Kind::LowPass, p.lowPassHz, p.lowPassQ, kAnalogRate)};
  for (const AllPass& a : p.allPasses)
    head.push_back(Design(Kind::AllPass, a.hz, a.q, kAnalogRate));
  // A copy, because filters remember their input: one shared set would mix hiss and signal. They
  // are kept apart until the power of each is known.
  std::vector<Biquad> hissHead = head;
  std::vector<double> hiss(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = x[i], h = Gaussian(r);
    for (Biquad& f : head) v = f(v);
    for (Biquad& f : hissHead) h = f(h);
    x[i] = v;
    hiss[i] = h;
  }
  const double signalPower = ActivePower(x);
  double hissPower = 0;
  for (double h : hiss) hissPower += h * h;
  hissPower /= double(std::max<std::size_t>(1, hiss.size()));
  // With signal power 0.2, hiss power 0.05 and 20 dB, the scale is sqrt(4 * 0.01) = 0.2, which
  // brings the hiss to 0.002, a hundredth of the signal.
  const double hissScale =
      hissPower > 0 ? std::sqrt(signalPower / hissPower * std::pow(10, -p.snrDb / 10)) : 0;
  // Hum: the harmonics' power adds up to humDb under the signal.
  double humPower = 0;
  // A sine of amplitude a has mean power a * a / 2; these seven add up to about 1.08.
  for (double a : kHumHarmonics) humPower += a * a / 2;
  const double humScale = std::sqrt(signalPower / humPower * std::pow(10, -p.humDb / 10));
  double humPhases[std::size(kHumHarmonics)];
  for (double& ph : humPhases) ph = Uniform(r, 0, 2 * std::numbers::pi);
  // The amplitude of a sine with this power, used as the nominal level for the offset, level
  // control and clipping. Single samples may exceed it.
  const double peak = std::sqrt(2 * signalPower);
  const double driftPhase = Uniform(r, 0, 2 * std::numbers::pi);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / kAnalogRate;
    double hum = 0;
    for (std::size_t k = 0; k < std::size(kHumHarmonics); ++k) {
      hum += kHumHarmonics[k] *
             std::sin(2 * std::numbers::pi * p.humHz * double(k + 1) * t + humPhases[k]);
    }
    const double drift =
        1 + p.driftDepth * std::sin(2 * std::numbers::pi * p.driftHz * t + driftPhase);
    // Drift scales the sum, so hiss and hum rise and fall with the signal and their ratio to it
    // holds.
    x[i] = (x[i] + hissScale * hiss[i] + humScale * hum + p.dc * peak) * drift;
  }
  hiss.clear();
  hiss.shrink_to_fit();
  if (p.levelControl) {
    // Gain that brings the envelope to the signal's level: fast down, slow up.
    const double attack = 1 - std::exp(-1 / (kAttackSeconds * kAnalogRate));
    const double release = 1 - std::exp(-1 / (p.releaseSeconds * kAnalogRate));
    // Starting at peak makes the first gain 1.
    double envelope = peak;
    for (double& v : x) {
      const double m = std::abs(v);
      envelope += (m > envelope ? attack : release) * (m - envelope);
      // With peak 0.5, an envelope of 0.25 gives gain 2, and one of 0.01 would give 50 but is held
      // at 10. In silence the gain creeps up this way and raises the noise. The 1e-9 prevents a
      // division by zero.
      v *= std::min(kMaxGain, peak / std::max(envelope, 1e-9));
    }
  }
  if (p.clip < 1) {
    for (double& v : x) v = std::clamp(v, -p.clip * peak, p.clip * peak);
  }
  for (int d = 0; d < p.dropouts; ++d) {
    // Somewhere inside the signal, away from the silence around it.
    const double quiet = kQuietSeconds * kAnalogRate;
    // The max keeps the range valid when the recording is too short to hold it.
    const double start = Uniform(r, quiet, std::max(quiet, double(x.size()) - 2 * quiet));
    const double length = p.dropoutSeconds * kAnalogRate;
    const double ramp = kDropoutRampSeconds * kAnalogRate;
    // As an amplitude: 6 dB leaves about half, 15 dB about 0.18.
    const double floor = std::pow(10, -p.dropoutDb / 20);
    for (double i = std::max(0.0, start - ramp);
         i < std::min(double(x.size()), start + length + ramp); ++i) {
      // 0 inside the dropout and 1 at the outer end of each ramp, so the factor below runs from
      // floor up to 1. Where dropouts overlap, their factors multiply.
      const double depth = i < start            ? (start - i) / ramp
                           : i > start + length ? (i - start - length) / ramp
                                                : 0;
      x[std::size_t(i)] *= floor + (1 - floor) * std::min(1.0, depth);
    }
  }
  // The sound card: an anti-alias filter, its rate, its level and its bits.
  const double card = p.sampleRate;
  // Two sections with these q values form a fourth-order Butterworth low-pass. For a card at 11025
  // the corner is about 4961 Hz, under the 5512 Hz it can represent.
  std::vector<Biquad> antiAlias = {
      Design(Kind::LowPass, kAntiAliasFraction * card, 0.541, kAnalogRate),
      Design(Kind::LowPass, kAntiAliasFraction * card, 1.307, kAnalogRate)};
  double loudest = 0;
  for (double& v : x) {
    for (Biquad& f : antiAlias) v = f(v);
    loudest = std::max(loudest, std::abs(v));
  }
  // Puts the loudest filtered sample at peakLevel; a silent signal keeps gain 1.
  const double gain = loudest > 0 ? p.peakLevel / loudest : 1;
  const double levels = std::pow(2.0, p.bits - 1);
  const auto quantise = [&](double v) {
    // At 16 bits levels is 32768, so 1.0 becomes 32767 / 32768 while -1.0 is kept, as in signed
    // samples.
    return float(std::clamp(std::round(v * levels), -levels, levels - 1) / levels);
  };
  std::vector<float> signal(x.begin(), x.end());
  x.clear();
  x.shrink_to_fit();
  ChannelRecording out;
  out.sampleRate = p.sampleRate;
  out.channels = p.second == SecondChannel::None ? 1 : 2;
  const auto frames = static_cast<std::size_t>(double(signal.size()) * card / kAnalogRate);
  out.frames.reserve(frames * std::size_t(out.channels));
  // Noise relative to the signal power, with gain applied because v already includes it. At -3 dB
  // the noise has about twice the signal's power.
  const double secondNoise =
      std::sqrt(std::pow(10, -p.secondSnrDb / 10)) * std::sqrt(signalPower) * gain;
  for (std::size_t i = 0; i < frames; ++i) {
    // The frame's place in the analogue signal: 48000 takes every second sample, 44100 steps by
    // about 2.18.
    const double a = double(i) * kAnalogRate / card;
    const double v = gain * Cubic(signal, a);
    out.frames.push_back(quantise(v));
    switch (p.second) {
      case SecondChannel::None:
        break;
      case SecondChannel::Same:
        out.frames.push_back(quantise(v));
        break;
      case SecondChannel::Noisy:
        out.frames.push_back(quantise(v + secondNoise * Gaussian(r)));
        break;
      case SecondChannel::Silent:
        out.frames.push_back(quantise(0));
        break;
      case SecondChannel::Inverted:
        out.frames.push_back(quantise(-v));
        break;
      case SecondChannel::Late:
        // Reads an earlier position, up to 48 analogue samples back for 0.0005 seconds. The first
        // frames fall before the start, where Cubic gives 0.
        out.frames.push_back(quantise(gain * Cubic(signal, a - p.lateSeconds * kAnalogRate)));
        break;
    }
  }
  return out;
}

}  // namespace testing_support
