#include "streams/CandidateStream.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "stages/FourFloats.h"

namespace decode {

namespace {

// A stream read at the full rate of a recording slower than this is upsampled to about
// kUpsampledRate for the edge detector.
constexpr double kUpsampleBelow = 30000;
constexpr double kUpsampledRate = 44100;

// The conditioner runs inside the edge detector's loop, where the processor overlaps the two
// chains of dependent steps (natively 15 % less time at the full rate). In WebAssembly the joint
// loop keeps too few of its values in registers and took a quarter more time than the two loops
// one after the other, so there they stay apart.
#ifdef __wasm__
constexpr bool kConditionOnTheWay = false;
#else
constexpr bool kConditionOnTheWay = true;
#endif

int UpsampleFactor(const StreamSetup& setup, int fold) {
  const double rate = setup.sampleRate / setup.step / fold;
  if (fold > 1 || rate >= kUpsampleBelow) return 1;
  return std::max(1, static_cast<int>(std::lround(kUpsampledRate / rate)));
}

// The stream's value at each reduced frame.
struct SingleOf {
  const float* frames;
  std::size_t width;
  std::size_t index;
  float operator()(std::size_t i) const { return frames[i * width + index]; }
};
struct MixOf {
  const float* frames;
  std::size_t width;
  float scale;
  float operator()(std::size_t i) const {
    float sum = 0;
    for (std::size_t c = 0; c < width; ++c) sum += frames[i * width + c];
    return sum * scale;
  }
};
struct DifferenceOf {
  const float* frames;
  std::size_t width;
  float operator()(std::size_t i) const {
    return 0.5f * (frames[i * width] - frames[i * width + 1]);
  }
};
// ... and its peak: a mix or a difference swings no further than its widest channel.
struct PeakOf {
  const float* peaks;
  std::size_t width;
  std::size_t index;
  bool single;
  float operator()(std::size_t i) const {
    if (single) return peaks[i * width + index];
    float peak = 0;
    for (std::size_t c = 0; c < width; ++c) peak = std::max(peak, peaks[i * width + c]);
    return peak;
  }
};

// groups whole folds from reduced frame first on: each averaged, with the peak among them. The
// sums run in the same order as the one sample at a time, so a fold cut by a chunk boundary
// comes out the same.
template <int F, typename Value, typename Peak>
void FoldBy(Value valueOf, Peak peakOf, std::size_t first, std::size_t groups, float* values,
            float* peaks) {
  constexpr float scale = 1.0f / float(F);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t at = first + g * F;
    float sum = 0, peak = 0;
    for (int k = 0; k < F; ++k) {
      sum += valueOf(at + k);
      peak = std::max(peak, peakOf(at + k));
    }
    values[g] = sum * scale;
    peaks[g] = peak;
  }
}

// The channel Index of Width-channel frames, whole folds of four from frame first on, four
// folds at a time, each lane doing what FoldBy does for one fold (the sum from 0 in the same
// order, the peak as std::max of std::abs): for a stream followed alone, the common case of a
// mono or stereo recording at 44.1 or 48 kHz. Returns the folds done, a multiple of four.
template <std::size_t Width, std::size_t Index>
std::size_t FoldFourByFour(const float* frames, std::size_t first, std::size_t groups,
                           float* values, float* peaks) {
  static_assert((Width == 1 && Index == 0) || (Width == 2 && Index < 2));
  constexpr float scale = 1.0f / 4.0f;
  std::size_t g = 0;
  for (; g + kFour <= groups; g += kFour) {
    const float* at = frames + (first + g * 4) * Width;
    // k[j]: frame j of each of the four folds.
    FourFloats k[4];
    if constexpr (Width == 1) {
      const FourFloats l0 = LoadFour(at), l1 = LoadFour(at + 4), l2 = LoadFour(at + 8),
                       l3 = LoadFour(at + 12);
      const FourFloats t0 = __builtin_shufflevector(l0, l1, 0, 4, 1, 5);
      const FourFloats t1 = __builtin_shufflevector(l2, l3, 0, 4, 1, 5);
      const FourFloats t2 = __builtin_shufflevector(l0, l1, 2, 6, 3, 7);
      const FourFloats t3 = __builtin_shufflevector(l2, l3, 2, 6, 3, 7);
      k[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
      k[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
      k[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
      k[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    } else {
      FourFloats l[8];
      for (std::size_t j = 0; j < 8; ++j) l[j] = LoadFour(at + 4 * j);
      // Frames 0 and 1 of folds 0 and 1, then of folds 2 and 3; then frames 2 and 3 alike.
      const FourFloats a =
          __builtin_shufflevector(l[0], l[2], Index, Index + 2, Index + 4, Index + 6);
      const FourFloats b =
          __builtin_shufflevector(l[4], l[6], Index, Index + 2, Index + 4, Index + 6);
      const FourFloats c =
          __builtin_shufflevector(l[1], l[3], Index, Index + 2, Index + 4, Index + 6);
      const FourFloats d =
          __builtin_shufflevector(l[5], l[7], Index, Index + 2, Index + 4, Index + 6);
      k[0] = __builtin_shufflevector(a, b, 0, 2, 4, 6);
      k[1] = __builtin_shufflevector(a, b, 1, 3, 5, 7);
      k[2] = __builtin_shufflevector(c, d, 0, 2, 4, 6);
      k[3] = __builtin_shufflevector(c, d, 1, 3, 5, 7);
    }
    FourFloats sum = FourOf(0), peak = FourOf(0);
    for (const FourFloats& v : k) {
      sum += v;
      const FourFloats magnitude = AbsFour(v);
      peak = peak < magnitude ? magnitude : peak;
    }
    StoreFour(values + g, sum * scale);
    StoreFour(peaks + g, peak);
  }
  return g;
}

template <typename Value, typename Peak>
std::size_t FoldInto(int fold, Value valueOf, Peak peakOf, std::size_t first, std::size_t groups,
                     float* values, float* peaks) {
  switch (fold) {
    case 2:
      FoldBy<2>(valueOf, peakOf, first, groups, values, peaks);
      return groups;
    case 4:
      FoldBy<4>(valueOf, peakOf, first, groups, values, peaks);
      return groups;
    default:
      break;
  }
  const float scale = 1.0f / float(fold);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t at = first + g * static_cast<std::size_t>(fold);
    float sum = 0, peak = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(fold); ++k) {
      sum += valueOf(at + k);
      peak = std::max(peak, peakOf(at + k));
    }
    values[g] = sum * scale;
    peaks[g] = peak;
  }
  return groups;
}

}  // namespace

CandidateStream::CandidateStream(const StreamSetup& setup, ChannelUsed channel, std::size_t id,
                                 int fold, std::uint64_t from, std::vector<CandidateBlock>* out)
    : setup_(setup),
      channel_(channel),
      id_(id),
      fold_(fold),
      since_(double(from * static_cast<std::uint64_t>(setup.step))),
      read_(from / static_cast<std::uint64_t>(fold)),
      out_(out),
      conditioner_(setup.sampleRate / setup.step / fold, setup.band),
      upsampler_(UpsampleFactor(setup, fold)),
      // Fed sample i of an upsampled stream lies kDelay reduced samples before i / factor.
      edges_(setup.sampleRate / setup.step / fold * upsampler_.Factor(),
             double(setup.step * fold) / upsampler_.Factor(),
             0.5 * (setup.step * fold - 1) -
                 (upsampler_.Factor() > 1 ? Upsampler::kDelay * setup.step * fold : 0)),
      values_(setup.slice),
      peaks_(setup.slice),
      conditioned_(setup.slice) {
  if (upsampler_.Factor() > 1) {
    upValues_.resize(setup.slice * static_cast<std::size_t>(upsampler_.Factor()));
    upPeaks_.resize(upValues_.size());
  }
  fed_ = read_ * static_cast<std::uint64_t>(upsampler_.Factor());
  if (setup.normal) readers_.emplace_back(setup.sampleRate, Polarity::Normal, channel, out);
  if (setup.inverted) readers_.emplace_back(setup.sampleRate, Polarity::Inverted, channel, out);
}

CandidateStream CandidateStream::Twin(ChannelUsed channel, std::size_t id) const {
  CandidateStream twin = *this;
  twin.channel_ = channel;
  twin.id_ = id;
  for (BlockReader& reader : twin.readers_) reader.SetChannel(channel);
  return twin;
}

void CandidateStream::Read(const float* reduced, const float* peaks, std::size_t n) {
  // Edges found ahead would be found twice.
  if (ahead_.at) throw std::logic_error("CandidateStream read past the edges found ahead");
  const std::size_t before = out_->size();
  while (n > 0) {
    const std::size_t m = std::min(n, setup_.slice);
    Find(reduced, peaks, m, found_);
    Deliver(found_);
    reduced += m * setup_.width;
    if (peaks) peaks += m * setup_.width;
    n -= m;
  }
  Mark(before);
}

void CandidateStream::FindEdges(const float* reduced, const float* peaks, std::size_t n,
                                std::uint64_t at) {
  Find(reduced, peaks, n, ahead_);
  ahead_.at = at;
}

void CandidateStream::Ready(const float* reduced, const float* peaks, std::size_t n,
                            std::uint64_t at) {
  if (ahead_.at == at) {
    std::swap(found_, ahead_);
    ahead_.at.reset();
  } else if (ahead_.at) {
    throw std::logic_error("CandidateStream read other frames than those found ahead");
  } else {
    Find(reduced, peaks, n, found_);
  }
}

void CandidateStream::ReadReady() {
  const std::size_t before = out_->size();
  Deliver(found_);
  Mark(before);
}

void CandidateStream::Deliver(const FoundEdges& found) {
  for (const Edge& edge : found.edges) {
    for (BlockReader& reader : readers_) reader.OnEdge(edge);
  }
  for (BlockReader& reader : readers_) reader.Idle(found.now);
}

void CandidateStream::Find(const float* reduced, const float* peaks, std::size_t n,
                           FoundEdges& found) {
  found.edges.clear();
  found.at.reset();
  float* values = values_.data();
  float* streamPeaks = peaks_.data();
  const std::size_t width = setup_.width;
  const std::size_t index = static_cast<std::size_t>(channel_.index);
  const PeakOf peakOf{peaks, width, index, channel_.kind == ChannelKind::Single};
  // One pass over the frames: each value of the stream, folded, with its peak.
  const auto read = [&](auto valueOf) {
    if (fold_ == 1) {
      for (std::size_t i = 0; i < n; ++i) values[i] = valueOf(i);
      if (peaks) {
        for (std::size_t i = 0; i < n; ++i) streamPeaks[i] = peakOf(i);
      }
      return n;
    }
    const int fold = fold_;
    const float scale = 1.0f / float(fold);
    std::size_t i = 0, out = 0;
    // A fold begun in the chunk before, then whole folds, then the start of the next.
    const auto add = [&](std::size_t at) {
      const float v = valueOf(at);
      heldSum_ += v;
      heldPeak_ = std::max(heldPeak_, peaks ? peakOf(at) : std::abs(v));
      if (++held_ < fold) return;
      values[out] = heldSum_ * scale;
      streamPeaks[out] = heldPeak_;
      ++out;
      held_ = 0;
      heldSum_ = heldPeak_ = 0;
    };
    while (held_ > 0 && i < n) add(i++);
    std::size_t whole = (n - i) / static_cast<std::size_t>(fold);
    if (fold == 4 && !peaks && channel_.kind == ChannelKind::Single) {
      std::size_t done = 0;
      if (width == 1) {
        done = FoldFourByFour<1, 0>(reduced, i, whole, values + out, streamPeaks + out);
      } else if (width == 2 && index == 0) {
        done = FoldFourByFour<2, 0>(reduced, i, whole, values + out, streamPeaks + out);
      } else if (width == 2 && index == 1) {
        done = FoldFourByFour<2, 1>(reduced, i, whole, values + out, streamPeaks + out);
      }
      out += done;
      i += done * 4;
      whole -= done;
    }
    if (peaks) {
      out += FoldInto(
          fold, valueOf, [&](std::size_t at) { return peakOf(at); }, i, whole, values + out,
          streamPeaks + out);
    } else {
      out += FoldInto(
          fold, valueOf, [&](std::size_t at) { return std::abs(valueOf(at)); }, i, whole,
          values + out, streamPeaks + out);
    }
    i += whole * static_cast<std::size_t>(fold);
    while (i < n) add(i++);
    return out;
  };
  std::size_t m = 0;
  switch (channel_.kind) {
    case ChannelKind::Single:
      m = read(SingleOf{reduced, width, index});
      break;
    case ChannelKind::Mix:
      m = read(MixOf{reduced, width, 1.0f / float(width)});
      break;
    case ChannelKind::Difference:
      m = read(DifferenceOf{reduced, width});
      break;
  }
  const bool withPeaks = peaks != nullptr || fold_ > 1;
  const float* raw = withPeaks ? streamPeaks : values;
  // Nothing lies between the filter and the edge detector but where the stream is upsampled.
  const bool fused =
      kConditionOnTheWay && upsampler_.Factor() == 1 &&
      conditioner_.With([&](auto& cascade) { Edges(values, raw, m, cascade, found); });
  if (!fused) {
    std::copy(values, values + m, conditioned_.data());
    conditioner_.Process(conditioned_.data(), m);
    if (upsampler_.Factor() > 1) {
      upsampler_.Feed(conditioned_.data(), raw, m, upValues_.data(), upPeaks_.data());
      Edges(upValues_.data(), upPeaks_.data(), m * static_cast<std::size_t>(upsampler_.Factor()),
            found);
    } else {
      Edges(conditioned_.data(), raw, m, found);
    }
  }
  read_ += m;
  // Edges are known only as far as the upsampler has let the samples through.
  const std::uint64_t through =
      upsampler_.Factor() > 1
          ? std::max<std::uint64_t>(read_, Upsampler::kDelay) - Upsampler::kDelay
          : read_;
  found.now = double(through * static_cast<std::uint64_t>(setup_.step * fold_));
}

void CandidateStream::Mark(std::size_t from) {
  for (std::size_t i = from; i < out_->size(); ++i) {
    (*out_)[i].quick = fold_ > 1;
    (*out_)[i].narrow = setup_.narrow;
    (*out_)[i].stream = id_;
    (*out_)[i].block.readBy = fold_ > 1 ? ReadStep::Followed : setup_.readBy;
  }
}

void CandidateStream::ReadFrom(const FrameHistory& history, std::uint64_t from) {
  for (std::uint64_t at = from; at < history.End();) {
    const float* values = nullptr;
    const float* peaks = nullptr;
    const std::size_t n = history.Read(at, setup_.slice, values, peaks);
    Read(values, peaks, n);
    at += n;
  }
}

void CandidateStream::Edges(const float* values, const float* peaks, std::size_t n,
                            FoundEdges& found) {
  auto same = [](float x) { return x; };
  Edges(values, peaks, n, same, found);
}

template <typename Condition>
void CandidateStream::Edges(const float* values, const float* peaks, std::size_t n,
                            Condition& condition, FoundEdges& found) {
  edges_.FeedConditioning(values, peaks, n, fed_, condition,
                          [&found](const Edge* edges, std::size_t count) {
                            found.edges.insert(found.edges.end(), edges, edges + count);
                          });
  fed_ += n;
}

void CandidateStream::Finish(double now) {
  const std::size_t before = out_->size();
  if (upsampler_.Factor() > 1 && read_ > 0) {
    // The last reduced samples, which the upsampler's delay still held.
    found_.edges.clear();
    Edges(upValues_.data(), upPeaks_.data(), upsampler_.Flush(upValues_.data(), upPeaks_.data()),
          found_);
    for (const Edge& edge : found_.edges) {
      for (BlockReader& reader : readers_) reader.OnEdge(edge);
    }
  }
  for (BlockReader& reader : readers_) reader.Finish(now);
  Mark(before);
}

bool CandidateStream::Searching() const {
  return std::all_of(readers_.begin(), readers_.end(),
                     [](const BlockReader& r) { return r.Searching(); });
}

std::optional<double> CandidateStream::TakeMissed(double minAge) {
  if (!Searching()) return std::nullopt;
  std::optional<double> missed;
  for (BlockReader& reader : readers_) {
    const std::optional<double> m = reader.TakeMissed(minAge);
    if (m && (!missed || *m < *missed)) missed = m;
  }
  return missed;
}

std::optional<double> CandidateStream::EarliestOpen() const {
  std::optional<double> open;
  for (const BlockReader& reader : readers_) {
    const double at = reader.EarliestOpen();
    if (!open || at < *open) open = at;
  }
  return open;
}

}  // namespace decode
