// The decoder's path, wired: the feeder cuts the input into slices and tames them into the
// history; the candidate streams read each slice, as the schedule runs them; their readings of
// a block meet in the settler, which makes them into the block once no stream can still be
// reading it, reading it again where none was good; leaders no block came of are read again
// by the missed leaders; the tone maps find tape signal between the blocks, and what no block
// accounts for is told as unread.
//
// Which streams run, and when, is decided only at fixed places in the recording (every kSlice
// frames), so the result is the same however the input is chunked.
#include "RecordingDecoder.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>

#include "feed/FrameHistory.h"
#include "feed/SliceFeeder.h"
#include "maps/ToneMaps.h"
#include "maps/UnreadStretches.h"
#include "settle/BlockSettler.h"
#include "settle/MissedLeaders.h"
#include "streams/StreamPlans.h"
#include "streams/StreamSchedule.h"

namespace decode {

namespace {

// How far back the streams can read again: a long leader and the longest block at 0.6 times
// nominal speed...
constexpr double kHistorySeconds = 6;
// ... within this much memory, which for eight channels at a high rate holds less.
constexpr std::size_t kHistoryBytes = 16u << 20;
// The followed stream found no block for this long after the last one: the others look too.
constexpr double kLostSeconds = 1.0;
// A leader the followed stream gave up on, and did not find again within this long, may be a
// block that only another polarity or stream can read.
constexpr double kMissedSeconds = 0.05;
// Where the sentinels rouse the rest, every stream reads again from this long before what
// roused them, so that a leader the sentinel heard only in pieces is read whole.
constexpr double kRouseMarginSeconds = 0.5;

std::size_t HistoryFrames(const StreamSetup& s) {
  const std::size_t perFrame = s.width * sizeof(float) * (s.step > 1 ? 2 : 1);
  const auto wanted = static_cast<std::size_t>(kHistorySeconds * s.sampleRate / s.step);
  return std::min(wanted, kHistoryBytes / perFrame);
}

std::optional<double> Earliest(std::optional<double> a, std::optional<double> b) {
  return !a ? b : !b ? a : std::min(*a, *b);
}

}  // namespace

class RecordingDecoder::Impl final : private SliceReader, private SettleHost {
 public:
  explicit Impl(const DecoderOptions& options);
  void Feed(std::span<const float> values) {
    if (finished_) throw std::logic_error("RecordingDecoder fed after Finish");
    feeder_.Feed(values);
  }
  void Finish();
  std::uint64_t Frames() const { return feeder_.Frames(); }

  std::vector<DecodedBlock> blocks;
  UnreadStretches unread;

 private:
  // The streams read the slices.
  bool ChannelsOne() const override { return schedule_.Twins(); }
  void FindEdges(const TamedSlice& slice, const std::atomic<bool>& stop) override;
  void Ready(const TamedSlice& slice) override;
  void ReadReady() override;
  void Read(const float* values, const float* peaks, std::size_t n) override;
  void Part(std::uint64_t at) override { schedule_.Part(at); }
  void Decide() override;

  // The settler asks of the streams.
  bool AllStreamsRun() const override { return schedule_.AllRun(); }
  bool LeaderCut(const CandidateBlock& reading) const override {
    return schedule_.LeaderCut(reading);
  }
  bool MayFollow(std::size_t stream) const override {
    return !finished_ && schedule_.MayFollow(stream);
  }
  void Follow(std::size_t stream, Polarity polarity) override;
  void Settled(DecodedBlock block) override;

  // Leaders the streams gave up on go to the missed leaders.
  void TakeLeaders() { leaders_.Take(*settler_.Inbox()); }
  void Settle(bool all) { settler_.Settle(all ? std::nullopt : schedule_.EarliestOpen(), *this); }
  // Every stream reads again at the full rate, from a little before sample leader.
  void Wake(double leader);
  // The followed stream alone reads again at the full rate.
  void Check(double leader);
  void Rouse();
  // A leader the followed stream gave up on, unless a block read from it is known.
  std::optional<double> MissedFrom();
  // No block can come any more that begins before this sample...
  double Horizon() const;
  // ... from the streams as they read now, without reading the history again: the tone maps
  // read up to here while the history still holds it; a block that a stream reading again
  // finds later is taken from their stretches when those are judged.
  double ReadingHorizon() const;
  double Now() const { return double(feeder_.Frames()); }

  StreamSetup setup_;
  FrameHistory history_;
  MissedLeaders leaders_;
  BlockSettler settler_;
  StreamSchedule schedule_;
  ToneMaps maps_;
  bool finished_ = false;
  // Last, so that its worker is gone, its job done, before anything the job reads.
  SliceFeeder feeder_;
};

RecordingDecoder::Impl::Impl(const DecoderOptions& o)
    : unread(Checked(o).sampleRate),
      setup_(SetupFor(o)),
      history_(setup_.width, HistoryFrames(setup_), setup_.slice, setup_.step > 1),
      leaders_(setup_, history_, HistoryFrames(setup_)),
      settler_(setup_, history_, leaders_, unread),
      schedule_(o, setup_, history_, settler_.Inbox(), [this] { feeder_.StopAhead(); }),
      maps_(std::min(o.channels, kMappedChannels), setup_.width, o.sampleRate / setup_.step,
            setup_.step),
      feeder_(history_, setup_.width, setup_.step, setup_.slice, o.edgeWork, *this) {
  schedule_.ReadAllFrom(0);
}

void RecordingDecoder::Impl::FindEdges(const TamedSlice& slice, const std::atomic<bool>& stop) {
  for (std::optional<CandidateStream>& stream : schedule_.Streams()) {
    if (stop.load(std::memory_order_relaxed)) break;
    if (stream) stream->FindEdges(slice.values, slice.peaks, slice.m, slice.at);
  }
}

void RecordingDecoder::Impl::Ready(const TamedSlice& slice) {
  for (std::optional<CandidateStream>& stream : schedule_.Streams()) {
    if (stream) stream->Ready(slice.values, slice.peaks, slice.m, slice.at);
  }
}

void RecordingDecoder::Impl::ReadReady() {
  for (std::optional<CandidateStream>& stream : schedule_.Streams()) {
    if (stream) stream->ReadReady();
  }
  TakeLeaders();
}

void RecordingDecoder::Impl::Read(const float* values, const float* peaks, std::size_t n) {
  for (std::optional<CandidateStream>& stream : schedule_.Streams()) {
    if (stream) stream->Read(values, peaks, n);
  }
  TakeLeaders();
}

void RecordingDecoder::Impl::Decide() {
  const double now = Now();
  const std::uint64_t reduced = history_.End();
  if (schedule_.IsResting() &&
      (!settler_.Pending().empty() || !leaders_.Empty() || schedule_.Stirring(now))) {
    Rouse();
  }
  if (schedule_.Followed()) {
    std::optional<double> from = Earliest(settler_.Untrusted(), MissedFrom());
    if (from && std::holds_alternative<StreamSchedule::Following>(schedule_.Now())) {
      // What the check read of the history is judged at once, before anything settles.
      Check(*from);
      from = Earliest(settler_.Untrusted(), MissedFrom());
    }
    if (from) {
      Wake(*from);
    } else if (schedule_.FollowedStream().Searching() &&
               now - settler_.LastEnd() >= kLostSeconds * setup_.sampleRate) {
      // Perhaps a block is on another stream alone.
      Wake(settler_.LastEnd());
    }
  }
  Settle(false);
  const double horizon = Horizon();
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  maps_.Map(history_, static_cast<std::uint64_t>(std::max(0.0, ReadingHorizon())) / step,
            schedule_.Twins(), unread);
  unread.Settle(horizon, maps_.KeepFrom(horizon));
  const bool idle = settler_.Pending().empty() && leaders_.Empty();
  if (schedule_.MayRest(idle, reduced, now)) schedule_.Rest();
}

void RecordingDecoder::Impl::Rouse() {
  double earliest = std::min(Now(), schedule_.EarliestOpen().value_or(Now()));
  for (const CandidateBlock& c : settler_.Pending()) earliest = std::min(earliest, c.leaderStart);
  earliest = leaders_.EarliestStart(earliest);
  const std::uint64_t start =
      settler_.ReadAgainFrom(earliest - kRouseMarginSeconds * setup_.sampleRate);
  schedule_.Rouse(start, history_.End());
  TakeLeaders();
}

void RecordingDecoder::Impl::Wake(double leader) {
  schedule_.ReadAllFrom(settler_.ReadAgainFrom(leader));
  TakeLeaders();
}

void RecordingDecoder::Impl::Check(double leader) {
  schedule_.Check(settler_.ReadAgainFrom(leader));
  TakeLeaders();
}

void RecordingDecoder::Impl::Follow(std::size_t stream, Polarity polarity) {
  // The followed stream reads on at its own rate, with the polarity that read the block, from
  // the end of that block; what the others had begun to read of later blocks is dropped, as it
  // would not have been made had the input come in other chunks.
  feeder_.StopAhead();
  const std::uint64_t start = schedule_.FollowingStart(settler_.Tape().End());
  settler_.DropFrom(double(start * static_cast<std::uint64_t>(setup_.step)));
  schedule_.Follow(stream, polarity, start);
  TakeLeaders();
}

void RecordingDecoder::Impl::Settled(DecodedBlock block) {
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  maps_.PassOver(block.startSample / step, block.endSample / step);
  blocks.push_back(std::move(block));
}

std::optional<double> RecordingDecoder::Impl::MissedFrom() {
  const std::optional<double> missed =
      schedule_.FollowedStream().TakeMissed(kMissedSeconds * setup_.sampleRate);
  if (!missed || *missed < settler_.Tape().End() || settler_.Covers(*missed)) return std::nullopt;
  return missed;
}

double RecordingDecoder::Impl::Horizon() const {
  // Streams read again only from what the history holds.
  return std::min(double(history_.Begin() * static_cast<std::uint64_t>(setup_.step)),
                  ReadingHorizon());
}

double RecordingDecoder::Impl::ReadingHorizon() const {
  // No stream reads a block that begins before where it is open.
  double horizon = double(history_.End() * static_cast<std::uint64_t>(setup_.step));
  if (const std::optional<double> open = schedule_.EarliestOpen()) {
    horizon = std::min(horizon, *open);
  }
  for (const CandidateBlock& c : settler_.Pending()) horizon = std::min(horizon, c.leaderStart);
  return leaders_.EarliestStart(horizon);
}

void RecordingDecoder::Impl::Finish() {
  if (finished_) return;
  // The last frames, which no decision has looked at yet, from every stream.
  if (schedule_.IsResting()) Rouse();
  if (schedule_.Followed()) {
    schedule_.FollowedStream().Finish(Now());
    TakeLeaders();
    Wake(settler_.Untrusted().value_or(settler_.LastEnd()));
  }
  for (std::optional<CandidateStream>& stream : schedule_.Streams()) {
    if (stream) stream->Finish(Now());
  }
  TakeLeaders();
  finished_ = true;
  Settle(true);
  maps_.Finish(history_, schedule_.Twins(), unread);
  unread.Finish();
  feeder_.Finish();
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
std::vector<DecodedBlock> RecordingDecoder::TakeBlocks() {
  std::vector<DecodedBlock> taken = std::move(impl_->blocks);
  impl_->blocks.clear();
  return taken;
}
std::vector<UnreadStretch> RecordingDecoder::TakeUnread() {
  return impl_->unread.Take();
}
std::uint64_t RecordingDecoder::FramesSeen() const {
  return impl_->Frames();
}

}  // namespace decode
