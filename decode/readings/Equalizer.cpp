#include "readings/Equalizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Signal.h"

namespace decode {

namespace {

// The taps span this long: an all-pass section between the tones smears a cycle over about
// a millisecond, and a longer filter would fit the hiss of one block.
constexpr double kSpanSeconds = 0.0015;
// Added to the diagonal, as a fraction of the stream's power: a little hiss that no block holds
// keeps the taps from growing where the stream has no energy.
constexpr double kRidge = 1e-3;
// Frame times are smoothed over this many frames on either side: an edge's place moves with
// the cycles around it, the tape's speed only slowly.
constexpr std::size_t kSmoothFrames = 4;
// Frames follow one another when the next begins within this many short periods of where the
// last ended.
constexpr double kContiguous = 0.5;
// A short cycle, a long one, and the start and sync of a frame, in short periods.
constexpr int kShortUnits = 1;
constexpr int kLongUnits = 2;
constexpr int kFrameMarkUnits = kShortUnits + kLongUnits;

int UnitsOf(std::uint8_t value) {
  int units = kFrameMarkUnits;
  for (int i = 0; i < 8; ++i) units += ((value >> i) & 1) != 0 ? kShortUnits : kLongUnits;
  return units;
}

// A frame's cycles as lengths in short periods: start, sync, then the bits.
std::array<int, tape::kFrameCycles> CyclesOf(std::uint8_t value) {
  std::array<int, tape::kFrameCycles> cycles{};
  cycles[0] = kShortUnits;
  cycles[1] = kLongUnits;
  for (int i = 0; i < 8; ++i) cycles[2 + i] = ((value >> i) & 1) != 0 ? kShortUnits : kLongUnits;
  return cycles;
}

struct Placed {
  double start = 0;
  double end = 0;
  std::uint8_t value = 0;
};

// The frames' times, each from a line through its neighbours' starts against the periods before
// them, within a run of frames that follow one another.
std::vector<Placed> Smoothed(const std::vector<FrameTiming>& frames) {
  std::vector<Placed> placed;
  std::size_t runStart = 0;
  while (runStart < frames.size()) {
    std::size_t runEnd = runStart + 1;
    std::vector<double> units{0};  // at each frame's start, from the run's
    units.push_back(UnitsOf(frames[runStart].value));
    while (runEnd < frames.size()) {
      const FrameTiming& last = frames[runEnd - 1];
      const double period = (last.end - last.start) / UnitsOf(last.value);
      if (std::abs(frames[runEnd].start - last.end) > kContiguous * period) break;
      units.push_back(units.back() + UnitsOf(frames[runEnd].value));
      ++runEnd;
    }
    // Times at the run's frame boundaries: each frame's start, and the last one's end.
    const std::size_t n = runEnd - runStart;
    std::vector<double> times(n + 1);
    for (std::size_t i = 0; i < n; ++i) times[i] = frames[runStart + i].start;
    times[n] = frames[runEnd - 1].end;
    std::vector<double> fitted(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
      const std::size_t lo = i > kSmoothFrames ? i - kSmoothFrames : 0;
      const std::size_t hi = std::min(n, i + kSmoothFrames);
      double su = 0, st = 0, suu = 0, sut = 0;
      const double count = double(hi - lo + 1);
      for (std::size_t k = lo; k <= hi; ++k) {
        su += units[k];
        st += times[k];
        suu += units[k] * units[k];
        sut += units[k] * times[k];
      }
      const double spread = suu - su * su / count;
      const double slope = spread > 0 ? (sut - su * st / count) / spread : 0;
      fitted[i] = st / count + slope * (units[i] - su / count);
    }
    for (std::size_t i = 0; i < n; ++i) {
      placed.push_back({fitted[i], fitted[i + 1], frames[runStart + i].value});
    }
    runStart = runEnd;
  }
  return placed;
}

// Solves the symmetric positive definite system a x = b in place (b becomes x); false when a
// is not positive definite.
bool SolveCholesky(std::vector<double>& a, std::vector<double>& b, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / d;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    double s = b[i];
    for (std::size_t k = 0; k < i; ++k) s -= a[i * n + k] * b[k];
    b[i] = s / a[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
    b[i] = s / a[i * n + i];
  }
  return true;
}

}  // namespace

std::optional<Equalizer> Equalizer::Fit(const StreamStretch& stream,
                                        const std::vector<FrameTiming>& frames, Polarity polarity) {
  const std::size_t m = stream.values.size();
  const double rate = stream.sampleRate / stream.step;
  const auto half = static_cast<std::size_t>(std::lround(0.5 * kSpanSeconds * rate));
  const std::size_t taps = 2 * half + 1;
  if (frames.size() < kMinFrames || m < 4 * taps) return std::nullopt;

  // The wave the frames say was recorded, where they say it, and nothing elsewhere.
  std::vector<float> target(m, 0.0f);
  std::vector<std::uint8_t> known(m, 0);
  // A normal cycle begins with its low half.
  const double sign = polarity == Polarity::Normal ? -1 : 1;
  const double step = stream.step;
  const double centre = 0.5 * (step - 1);
  const double origin = double(stream.first) * step + centre;
  std::size_t inside = 0;
  for (const Placed& f : Smoothed(frames)) {
    const double firstAt = std::ceil((f.start - origin) / step);
    const double lastAt = std::ceil((f.end - origin) / step);
    if (firstAt < 0 || lastAt > double(m) || !(f.end > f.start)) continue;
    ++inside;
    const std::array<int, tape::kFrameCycles> cycles = CyclesOf(f.value);
    const double perUnit = (f.end - f.start) / UnitsOf(f.value);
    std::size_t cycle = 0;
    double cycleStart = f.start;
    for (auto j = static_cast<std::size_t>(firstAt); j < static_cast<std::size_t>(lastAt); ++j) {
      const double t = origin + double(j) * step;
      while (cycle + 1 < cycles.size() && t >= cycleStart + cycles[cycle] * perUnit) {
        cycleStart += cycles[cycle] * perUnit;
        ++cycle;
      }
      const double phase = (t - cycleStart) / (cycles[cycle] * perUnit);
      target[j] = float(sign * std::sin(2 * std::numbers::pi * phase));
      known[j] = 1;
    }
  }
  if (inside < kMinFrames) return std::nullopt;

  // Normal equations of the weighted fit, the stream's correlation taken as depending on the
  // lag alone: the known samples are long runs, and this costs a pass per tap, not per pair.
  const std::span<const float> x = stream.values;
  std::vector<double> correlation(taps, 0.0);
  std::vector<double> cross(taps, 0.0);
  for (std::size_t d = 0; d < taps; ++d) {
    double c = 0;
    for (std::size_t j = 0; j + d < m; ++j) {
      if (known[j]) c += double(x[j]) * x[j + d];
    }
    correlation[d] = c;
  }
  // cross[k]: the target against the stream delayed by k - half.
  for (std::size_t k = 0; k < taps; ++k) {
    double c = 0;
    for (std::size_t j = 0; j < m; ++j) {
      const long at = long(j) + long(half) - long(k);
      if (known[j] && at >= 0 && at < long(m)) c += double(target[j]) * x[std::size_t(at)];
    }
    cross[k] = c;
  }
  if (!(correlation[0] > 0)) return std::nullopt;
  std::vector<double> normal(taps * taps);
  for (std::size_t i = 0; i < taps; ++i) {
    for (std::size_t k = 0; k < taps; ++k) {
      normal[i * taps + k] = correlation[i > k ? i - k : k - i];
    }
    normal[i * taps + i] += kRidge * correlation[0];
  }
  if (!SolveCholesky(normal, cross, taps)) return std::nullopt;
  return Equalizer(std::move(cross));
}

void Equalizer::Apply(std::span<const float> values, std::span<float> out) const {
  const std::size_t taps = taps_.size();
  const long half = long(taps / 2);
  const long m = long(values.size());
  for (long j = 0; j < m; ++j) {
    double sum = 0;
    for (std::size_t k = 0; k < taps; ++k) {
      const long at = j + half - long(k);
      if (at >= 0 && at < m) sum += taps_[k] * values[std::size_t(at)];
    }
    out[std::size_t(j)] = float(sum);
  }
}

}  // namespace decode
