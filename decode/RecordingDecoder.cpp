// Every candidate stream (each channel, their mix and, for two channels, their difference) can
// be conditioned and read with both polarities. Reading them all costs as many times as there
// are streams, so once a block is read good the decoder follows the stream that read it alone,
// and wakes the others only where that stream fails a block or finds none for a while: they
// then read again from the last seconds of the recording, which a fixed-size history keeps,
// and go on beside it until a block is good again. The readings of one block, one per stream
// and polarity, meet in a pending list and are made into one block once no stream can still be
// reading it.
//
// Which streams run, and when the others wake, is decided only at fixed places in the
// recording (every kSlice frames), so the result is the same however the input is chunked.
#include "RecordingDecoder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "BlockReader.h"
#include "BlockVote.h"
#include "Conditioner.h"
#include "EdgeDetector.h"
#include "FrameHistory.h"

namespace decode {

namespace {

constexpr double kHighPassHz = 30;
constexpr double kLowPassHz = 4000;
// Frames handled per pass over the candidate streams, and the spacing of the decisions.
constexpr std::size_t kSlice = 4096;
// Streams are read at a rate of at least this much, every whole number of samples of a faster
// recording averaged into one: the tones need no more, and the work shrinks with the rate.
constexpr double kReadingRate = 44100;
// Readings of one block: their leaders overlap, give or take this many seconds.
constexpr double kSameLeaderSeconds = 0.005;
// How far back the other streams can read again: a long leader and the longest block at 0.6
// times nominal speed...
constexpr double kHistorySeconds = 6;
// ... within this much memory, which for eight channels at a high rate holds less.
constexpr std::size_t kHistoryBytes = 16u << 20;
// A stream woken to read a block again starts this long before its leader, so that its
// filters have settled when the leader begins.
constexpr double kPrerollSeconds = 0.05;
// The followed stream found no block for this long after the last one: the others look too.
constexpr double kLostSeconds = 1.0;

// Values beyond any recording (NaN, infinities, far past full scale) would poison the filters'
// state for the rest of the input.
inline float Tame(float v) {
  return v == v ? std::clamp(v, -16.0f, 16.0f) : 0.0f;
}

bool SameChannel(const ChannelUsed& a, const ChannelUsed& b) {
  return a.kind == b.kind && a.index == b.index;
}

struct Stream {
  ChannelUsed channel;
  bool active = true;
  std::uint64_t read = 0;  // reduced samples so far
  double since = 0;        // where its present reading began, in samples of the recording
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
  Stream MakeStream(const ChannelUsed& channel);
  void Steps(const float* interleaved, std::size_t steps);
  void Slice(const float* interleaved, std::size_t steps);
  void Run(Stream& stream, const float* reduced, const float* peaks, std::size_t n);
  void Decide();
  double LastEnd() const;
  double WakeFrom() const;
  void Wake(double from);
  void Follow(std::size_t stream);
  void Settle(bool all);
  bool LeaderCut(const CandidateBlock& reading) const;

  std::vector<Stream> streams_;
  std::vector<CandidateBlock> pending_;
  int step_ = 1;
  std::size_t perSlice_ = kSlice;  // reduced samples between decisions
  std::uint64_t reducedTotal_ = 0;
  FrameHistory history_;
  // The stream followed alone, or none while all run.
  int followed_ = -1;
  // Where the last block settled ended, in samples of the recording.
  double settledEnd_ = 0;
  std::vector<float> reduced_;
  std::vector<float> reducedPeaks_;
  std::vector<float> values_;
  std::vector<float> peaks_;
  std::vector<float> conditioned_;
  std::vector<float> partial_;  // values of a frame cut by a chunk boundary
  bool finished_ = false;
};

namespace {

int StepFor(double sampleRate) {
  return std::max(1, static_cast<int>(sampleRate / kReadingRate));
}

std::size_t HistoryFrames(const DecoderOptions& o) {
  const int step = StepFor(o.sampleRate);
  const std::size_t perFrame =
      static_cast<std::size_t>(o.channels) * sizeof(float) * (step > 1 ? 2 : 1);
  const auto wanted = static_cast<std::size_t>(kHistorySeconds * o.sampleRate / step);
  return std::min(wanted, kHistoryBytes / perFrame);
}

void CheckOptions(const DecoderOptions& o) {
  if (!(o.sampleRate >= 8000 && o.sampleRate <= 384000)) {
    throw std::invalid_argument("sample rate " + std::to_string(o.sampleRate) +
                                " is outside 8000 to 384000");
  }
  if (o.channels < 1 || o.channels > 8) {
    throw std::invalid_argument("channel count " + std::to_string(o.channels) +
                                " is outside 1 to 8");
  }
}

const DecoderOptions& Checked(const DecoderOptions& o) {
  CheckOptions(o);
  return o;
}

}  // namespace

RecordingDecoder::Impl::Impl(const DecoderOptions& o)
    : options(Checked(o)),
      history_(static_cast<std::size_t>(o.channels), HistoryFrames(o), StepFor(o.sampleRate) > 1) {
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
  step_ = StepFor(o.sampleRate);
  perSlice_ = kSlice / static_cast<std::size_t>(step_);
  streams_.reserve(used.size());
  for (const ChannelUsed& channel : used) streams_.push_back(MakeStream(channel));
  const std::size_t width = static_cast<std::size_t>(o.channels);
  reduced_.resize(perSlice_ * width);
  if (step_ > 1) reducedPeaks_.resize(perSlice_ * width);
  values_.resize(perSlice_);
  peaks_.resize(perSlice_);
  conditioned_.resize(perSlice_);
}

Stream RecordingDecoder::Impl::MakeStream(const ChannelUsed& channel) {
  const double rate = options.sampleRate / step_;
  Stream stream{
      channel, true, 0, 0, Conditioner(rate, kHighPassHz, kLowPassHz), EdgeDetector(rate, step_),
      {}};
  if (options.polarity != PolarityMode::Inverted) {
    stream.readers.emplace_back(options.sampleRate, Polarity::Normal, channel, &pending_);
  }
  if (options.polarity != PolarityMode::Normal) {
    stream.readers.emplace_back(options.sampleRate, Polarity::Inverted, channel, &pending_);
  }
  return stream;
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
    Steps(partial_.data(), 1);
    partial_.clear();
  }
  const std::size_t groups = values.size() / group;
  Steps(values.data(), groups);
  partial_.assign(values.begin() + groups * group, values.end());
}

void RecordingDecoder::Impl::Steps(const float* in, std::size_t steps) {
  const std::size_t group = static_cast<std::size_t>(options.channels * step_);
  while (steps > 0) {
    const std::size_t room = perSlice_ - static_cast<std::size_t>(reducedTotal_ % perSlice_);
    const std::size_t n = std::min(room, steps);
    Slice(in, n);
    in += n * group;
    steps -= n;
    if (reducedTotal_ % perSlice_ == 0) Decide();
  }
}

void RecordingDecoder::Impl::Slice(const float* in, std::size_t m) {
  const std::size_t width = static_cast<std::size_t>(options.channels);
  const std::size_t step = static_cast<std::size_t>(step_);
  float* reduced = reduced_.data();
  float* peaks = nullptr;
  if (step == 1) {
    for (std::size_t i = 0; i < m * width; ++i) reduced[i] = Tame(in[i]);
  } else {
    peaks = reducedPeaks_.data();
    const float scale = 1.0f / float(step);
    for (std::size_t j = 0; j < m; ++j) {
      for (std::size_t c = 0; c < width; ++c) {
        float sum = 0, peak = 0;
        for (std::size_t k = 0; k < step; ++k) {
          const float v = Tame(in[(j * step + k) * width + c]);
          sum += v;
          peak = std::max(peak, std::abs(v));
        }
        reduced[j * width + c] = sum * scale;
        peaks[j * width + c] = peak;
      }
    }
  }
  history_.Append(reduced, peaks, m);
  for (Stream& stream : streams_) {
    if (stream.active) Run(stream, reduced, peaks, m);
  }
  reducedTotal_ += m;
  frames += m * step;
}

void RecordingDecoder::Impl::Run(Stream& stream, const float* reduced, const float* peaks,
                                 std::size_t n) {
  const std::size_t width = static_cast<std::size_t>(options.channels);
  float* values = values_.data();
  float* streamPeaks = peaks_.data();
  const int index = stream.channel.index;
  switch (stream.channel.kind) {
    case ChannelKind::Single:
      for (std::size_t i = 0; i < n; ++i) values[i] = reduced[i * width + index];
      if (peaks) {
        for (std::size_t i = 0; i < n; ++i) streamPeaks[i] = peaks[i * width + index];
      }
      break;
    case ChannelKind::Mix: {
      const float scale = 1.0f / float(width);
      for (std::size_t i = 0; i < n; ++i) {
        float sum = 0;
        for (std::size_t c = 0; c < width; ++c) sum += reduced[i * width + c];
        values[i] = sum * scale;
      }
      break;
    }
    case ChannelKind::Difference:
      for (std::size_t i = 0; i < n; ++i) {
        values[i] = 0.5f * (reduced[i * width] - reduced[i * width + 1]);
      }
      break;
  }
  if (peaks && stream.channel.kind != ChannelKind::Single) {
    // No sample of a mix or a difference swings further than its widest channel.
    for (std::size_t i = 0; i < n; ++i) {
      float peak = 0;
      for (std::size_t c = 0; c < width; ++c) peak = std::max(peak, peaks[i * width + c]);
      streamPeaks[i] = peak;
    }
  }
  std::copy(values, values + n, conditioned_.data());
  stream.conditioner.Process(conditioned_.data(), n);
  stream.edges.Feed(conditioned_.data(), peaks ? streamPeaks : values, n, stream.read,
                    [&stream](const Edge& edge) {
                      for (BlockReader& reader : stream.readers) reader.OnEdge(edge);
                    });
  stream.read += n;
  const double now = double(stream.read * static_cast<std::uint64_t>(step_));
  for (BlockReader& reader : stream.readers) reader.Idle(now);
}

void RecordingDecoder::Impl::Decide() {
  if (followed_ >= 0) {
    const Stream& followed = streams_[static_cast<std::size_t>(followed_)];
    const bool searching = std::all_of(followed.readers.begin(), followed.readers.end(),
                                       [](const BlockReader& r) { return r.Searching(); });
    const double from = WakeFrom();
    if (from >= 0) {
      Wake(from);
    } else if (searching && double(frames) - LastEnd() >= kLostSeconds * options.sampleRate) {
      // Perhaps a block is on another stream alone.
      Wake(LastEnd());
    }
  }
  Settle(false);
}

double RecordingDecoder::Impl::LastEnd() const {
  double end = settledEnd_;
  for (const CandidateBlock& c : pending_) end = std::max(end, double(c.block.endSample));
  return end;
}

double RecordingDecoder::Impl::WakeFrom() const {
  // A block the followed stream failed, by every reading it gave of it: the others read it
  // again from its leader.
  const double slack = kSameLeaderSeconds * options.sampleRate;
  double from = -1;
  for (const CandidateBlock& c : pending_) {
    if (c.block.status == BlockStatus::Good) continue;
    const bool readGood = std::any_of(pending_.begin(), pending_.end(), [&](const auto& g) {
      return g.block.status == BlockStatus::Good && g.leaderStart <= c.dataStart + slack &&
             c.leaderStart <= g.dataStart + slack;
    });
    if (readGood) continue;
    const double start = std::max(0.0, c.leaderStart - kPrerollSeconds * options.sampleRate);
    from = from < 0 ? start : std::min(from, start);
  }
  return from;
}

void RecordingDecoder::Impl::Wake(double from) {
  from = std::max(from, settledEnd_);
  const std::uint64_t step = static_cast<std::uint64_t>(step_);
  const std::uint64_t start = std::clamp(static_cast<std::uint64_t>(std::max(0.0, from)) / step,
                                         history_.Begin(), history_.End());
  for (Stream& stream : streams_) {
    if (stream.active) continue;
    stream = MakeStream(stream.channel);
    stream.read = start;
    stream.since = double(start * step);
    for (std::uint64_t at = start; at < history_.End();) {
      const float* values = nullptr;
      const float* peaks = nullptr;
      const std::size_t n = history_.Read(at, perSlice_, values, peaks);
      Run(stream, values, peaks, n);
      at += n;
    }
  }
  followed_ = -1;
}

void RecordingDecoder::Impl::Follow(std::size_t index) {
  followed_ = static_cast<int>(index);
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (i == index) continue;
    streams_[i].active = false;
    streams_[i].readers.clear();
  }
  // Readings of later blocks from the streams now at rest are dropped: had the input come in
  // other chunks, they might not have been made.
  const ChannelUsed kept = streams_[index].channel;
  std::erase_if(pending_,
                [&](const CandidateBlock& c) { return !SameChannel(c.block.channel, kept); });
}

bool RecordingDecoder::Impl::LeaderCut(const CandidateBlock& reading) const {
  // A stream woken to read again may find the leader only where its reading began.
  for (const Stream& stream : streams_) {
    if (SameChannel(stream.channel, reading.block.channel)) {
      return stream.since > 0 &&
             reading.leaderStart <= stream.since + kSameLeaderSeconds * options.sampleRate;
    }
  }
  return false;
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
  // In an order that does not depend on when each reading happened to be made.
  std::sort(pending_.begin(), pending_.end(), [](const CandidateBlock& a, const CandidateBlock& b) {
    if (a.leaderStart != b.leaderStart) return a.leaderStart < b.leaderStart;
    if (a.block.channel.kind != b.block.channel.kind) {
      return a.block.channel.kind < b.block.channel.kind;
    }
    if (a.block.channel.index != b.block.channel.index) {
      return a.block.channel.index < b.block.channel.index;
    }
    return a.block.polarity < b.block.polarity;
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
    const auto chosen = std::find_if(readings.begin(), readings.end(), [&](const auto& r) {
      return SameChannel(r.block.channel, block.channel) && r.block.polarity == block.polarity;
    });
    if (chosen != readings.end() && LeaderCut(*chosen)) {
      // Where the leader begins, and how long it is, from the reading that saw it whole.
      const auto whole = std::min_element(
          readings.begin(), readings.end(),
          [](const auto& a, const auto& b) { return a.leaderStart < b.leaderStart; });
      if (!LeaderCut(*whole)) {
        block.startSample = whole->block.startSample;
        block.startSeconds = whole->block.startSeconds;
        block.leaderCycles = whole->block.leaderCycles;
      }
    }
    block.index = blocks.size();
    settledEnd_ = std::max(settledEnd_, double(block.endSample));
    const bool good = block.status == BlockStatus::Good;
    const ChannelUsed channel = block.channel;
    blocks.push_back(std::move(block));
    done = next;
    if (good && followed_ < 0 && streams_.size() > 1 && !finished_) {
      for (std::size_t i = 0; i < streams_.size(); ++i) {
        if (!SameChannel(streams_[i].channel, channel)) continue;
        pending_.erase(pending_.begin(), pending_.begin() + done);
        done = 0;
        Follow(i);
        break;
      }
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + done);
}

void RecordingDecoder::Impl::Finish() {
  if (finished_) return;
  for (Stream& stream : streams_) {
    for (BlockReader& reader : stream.readers) reader.Finish(double(frames));
  }
  if (followed_ >= 0) {
    // The last stretch, which no decision has looked at yet, from every stream.
    const double failed = WakeFrom();
    const double from = failed >= 0 ? failed : LastEnd() - kPrerollSeconds * options.sampleRate;
    std::vector<bool> woken(streams_.size());
    for (std::size_t i = 0; i < streams_.size(); ++i) woken[i] = !streams_[i].active;
    Wake(from);
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      if (!woken[i]) continue;
      for (BlockReader& reader : streams_[i].readers) reader.Finish(double(frames));
    }
  }
  finished_ = true;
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
