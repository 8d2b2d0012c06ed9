// Every candidate stream (each channel, their mix and, for two channels, their difference) is
// conditioned and read with both polarities as the samples arrive, so nothing of the recording
// needs to be held for a second look: memory is the same for one minute and for sixty. The
// readings of one block, one per stream and polarity, meet in a pending list and are made into
// one block once no stream can still be reading it.
#include "RecordingDecoder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "BlockReader.h"
#include "BlockVote.h"
#include "Conditioner.h"
#include "EdgeDetector.h"

namespace decode {

namespace {

constexpr double kHighPassHz = 30;
constexpr double kLowPassHz = 4000;
// Frames handled per pass over the candidate streams.
constexpr std::size_t kSlice = 4096;
// Streams are read at a rate of at least this much, every whole number of samples of a faster
// recording averaged into one: the tones need no more, and the work shrinks with the rate.
constexpr double kReadingRate = 44100;
// Readings of one block: their leaders overlap, give or take this many seconds.
constexpr double kSameLeaderSeconds = 0.005;

// Values beyond any recording (NaN, infinities, far past full scale) would poison the filters'
// state for the rest of the input.
inline float Tame(float v) {
  return v == v ? std::clamp(v, -16.0f, 16.0f) : 0.0f;
}

struct Stream {
  ChannelUsed channel;
  std::uint64_t read = 0;  // reduced samples so far
  Conditioner conditioner;
  EdgeDetector edges;
  std::vector<BlockReader> readers;
};

}  // namespace

class RecordingDecoder::Impl {
 public:
  explicit Impl(const DecoderOptions& options);
  void Feed(std::span<const float> interleaved);
  void Finish();

  DecoderOptions options;
  std::vector<DecodedBlock> blocks;
  std::uint64_t frames = 0;

 private:
  void Slice(const float* interleaved, std::size_t n);
  void Settle(bool all);

  std::vector<Stream> streams_;
  std::vector<CandidateBlock> pending_;
  int step_ = 1;
  std::vector<float> tamed_;
  std::vector<float> raw_;
  std::vector<float> reduced_;
  std::vector<float> peaks_;
  std::vector<float> conditioned_;
  std::vector<float> partial_;  // values of a frame cut by a chunk boundary
  bool finished_ = false;
};

RecordingDecoder::Impl::Impl(const DecoderOptions& o) : options(o) {
  if (!(o.sampleRate >= 8000 && o.sampleRate <= 384000)) {
    throw std::invalid_argument("sample rate " + std::to_string(o.sampleRate) +
                                " is outside 8000 to 384000");
  }
  if (o.channels < 1 || o.channels > 8) {
    throw std::invalid_argument("channel count " + std::to_string(o.channels) +
                                " is outside 1 to 8");
  }
  std::vector<ChannelUsed> used;
  switch (o.channel) {
    case ChannelMode::Auto:
      for (int c = 0; c < o.channels; ++c) used.push_back({ChannelKind::Single, c});
      if (o.channels > 1) used.push_back({ChannelKind::Mix, 0});
      if (o.channels == 2) used.push_back({ChannelKind::Difference, 0});
      break;
    case ChannelMode::Mix:
      used.push_back(o.channels == 1 ? ChannelUsed{ChannelKind::Single, 0}
                                     : ChannelUsed{ChannelKind::Mix, 0});
      break;
    case ChannelMode::Difference:
      if (o.channels < 2) throw std::invalid_argument("a difference needs two channels");
      used.push_back({ChannelKind::Difference, 0});
      break;
    case ChannelMode::Single:
      if (o.channelIndex < 0 || o.channelIndex >= o.channels) {
        throw std::invalid_argument("channel " + std::to_string(o.channelIndex + 1) +
                                    " is not among the " + std::to_string(o.channels));
      }
      used.push_back({ChannelKind::Single, o.channelIndex});
      break;
  }
  step_ = std::max(1, static_cast<int>(o.sampleRate / kReadingRate));
  const double rate = o.sampleRate / step_;
  streams_.reserve(used.size());
  for (const ChannelUsed& channel : used) {
    Stream stream{
        channel, 0, Conditioner(rate, kHighPassHz, kLowPassHz), EdgeDetector(rate, step_), {}};
    if (o.polarity != PolarityMode::Inverted) {
      stream.readers.emplace_back(o.sampleRate, Polarity::Normal, channel, &pending_);
    }
    if (o.polarity != PolarityMode::Normal) {
      stream.readers.emplace_back(o.sampleRate, Polarity::Inverted, channel, &pending_);
    }
    streams_.push_back(std::move(stream));
  }
  tamed_.resize(kSlice * static_cast<std::size_t>(o.channels));
  raw_.resize(kSlice);
  reduced_.resize(kSlice);
  peaks_.resize(kSlice);
  conditioned_.resize(kSlice);
}

void RecordingDecoder::Impl::Feed(std::span<const float> values) {
  if (finished_) throw std::logic_error("RecordingDecoder fed after Finish");
  // Slices hold whole steps of whole frames; what is left waits for the next values.
  const std::size_t group = static_cast<std::size_t>(options.channels * step_);
  if (!partial_.empty()) {
    const std::size_t take = std::min(group - partial_.size(), values.size());
    partial_.insert(partial_.end(), values.begin(), values.begin() + take);
    values = values.subspan(take);
    if (partial_.size() < group) return;
    Slice(partial_.data(), static_cast<std::size_t>(step_));
    partial_.clear();
  }
  const std::size_t groups = values.size() / group;
  const std::size_t perSlice = kSlice / static_cast<std::size_t>(step_);
  for (std::size_t at = 0; at < groups; at += perSlice) {
    const std::size_t n = std::min(perSlice, groups - at);
    Slice(values.data() + at * group, n * static_cast<std::size_t>(step_));
  }
  partial_.assign(values.begin() + groups * group, values.end());
  Settle(false);
}

void RecordingDecoder::Impl::Slice(const float* in, std::size_t n) {
  const std::size_t width = static_cast<std::size_t>(options.channels);
  float* tamed = tamed_.data();
  for (std::size_t i = 0; i < n * width; ++i) tamed[i] = Tame(in[i]);
  const std::size_t step = static_cast<std::size_t>(step_);
  const std::size_t m = n / step;
  for (Stream& stream : streams_) {
    float* raw = raw_.data();
    switch (stream.channel.kind) {
      case ChannelKind::Single: {
        const float* p = tamed + stream.channel.index;
        for (std::size_t i = 0; i < n; ++i) raw[i] = p[i * width];
        break;
      }
      case ChannelKind::Mix: {
        const float scale = 1.0f / float(width);
        for (std::size_t i = 0; i < n; ++i) {
          float sum = 0;
          for (std::size_t c = 0; c < width; ++c) sum += tamed[i * width + c];
          raw[i] = sum * scale;
        }
        break;
      }
      case ChannelKind::Difference:
        for (std::size_t i = 0; i < n; ++i) {
          raw[i] = 0.5f * (tamed[i * width] - tamed[i * width + 1]);
        }
        break;
    }
    const float* reduced = raw;
    const float* peaks = raw;
    if (step > 1) {
      const float scale = 1.0f / float(step);
      for (std::size_t j = 0; j < m; ++j) {
        float sum = 0, peak = 0;
        for (std::size_t k = 0; k < step; ++k) {
          const float v = raw[j * step + k];
          sum += v;
          peak = std::max(peak, std::abs(v));
        }
        reduced_[j] = sum * scale;
        peaks_[j] = peak;
      }
      reduced = reduced_.data();
      peaks = peaks_.data();
    }
    std::copy(reduced, reduced + m, conditioned_.data());
    stream.conditioner.Process(conditioned_.data(), m);
    stream.edges.Feed(conditioned_.data(), peaks, m, stream.read, [&stream](const Edge& edge) {
      for (BlockReader& reader : stream.readers) reader.OnEdge(edge);
    });
    stream.read += m;
    for (BlockReader& reader : stream.readers) reader.Idle(double(frames + n));
  }
  frames += n;
}

void RecordingDecoder::Impl::Settle(bool all) {
  if (pending_.empty()) return;
  const double slack = kSameLeaderSeconds * options.sampleRate;
  double open = 1e300;
  if (!all) {
    for (const Stream& stream : streams_) {
      for (const BlockReader& reader : stream.readers) open = std::min(open, reader.EarliestOpen());
    }
    double first = 1e300;
    for (const CandidateBlock& c : pending_) first = std::min(first, c.dataStart);
    if (first + slack >= open) return;
  }
  std::sort(pending_.begin(), pending_.end(), [](const CandidateBlock& a, const CandidateBlock& b) {
    return a.leaderStart < b.leaderStart;
  });
  std::size_t done = 0;
  while (done < pending_.size()) {
    // The readings whose leaders overlap the first one's.
    double leaderEnd = pending_[done].dataStart;
    std::size_t next = done + 1;
    while (next < pending_.size() && pending_[next].leaderStart <= leaderEnd + slack) {
      leaderEnd = std::max(leaderEnd, pending_[next].dataStart);
      ++next;
    }
    if (leaderEnd + slack >= open) break;
    std::vector<CandidateBlock> readings(pending_.begin() + done, pending_.begin() + next);
    DecodedBlock block = ChooseReading(readings);
    block.index = blocks.size();
    blocks.push_back(std::move(block));
    done = next;
  }
  pending_.erase(pending_.begin(), pending_.begin() + done);
}

void RecordingDecoder::Impl::Finish() {
  if (finished_) return;
  finished_ = true;
  for (Stream& stream : streams_) {
    for (BlockReader& reader : stream.readers) reader.Finish(double(frames));
  }
  Settle(true);
  // Frames short of a whole averaging step are too few to decode, but they were seen.
  frames += partial_.size() / static_cast<std::size_t>(options.channels);
  partial_.clear();
}

RecordingDecoder::RecordingDecoder(const DecoderOptions& options)
    : impl_(std::make_unique<Impl>(options)) {}
RecordingDecoder::~RecordingDecoder() = default;
RecordingDecoder::RecordingDecoder(RecordingDecoder&&) noexcept = default;
RecordingDecoder& RecordingDecoder::operator=(RecordingDecoder&&) noexcept = default;

void RecordingDecoder::Feed(std::span<const float> interleaved) {
  impl_->Feed(interleaved);
}
void RecordingDecoder::Finish() {
  impl_->Finish();
}
const std::vector<DecodedBlock>& RecordingDecoder::Blocks() const {
  return impl_->blocks;
}
std::uint64_t RecordingDecoder::FramesSeen() const {
  return impl_->frames;
}

}  // namespace decode
