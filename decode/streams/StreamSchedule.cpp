/*
 * Moves a recording's candidate streams between reading all at once, following one alone at a
 * lower rate, checking that one at the full rate, and resting on the sentinels. An empty slot in
 * streams_ is a stream that does not run; one begun through Start is built anew and replays the
 * kept history to catch up. While a stereo recording's channels are taken to be the same, streams
 * that would repeat the left channel stay empty until Part fills them. beforeChange_ runs before
 * slots are replaced or dropped.
 */
#include "streams/StreamSchedule.h"

#include <algorithm>
#include <utility>

#include "Signal.h"

namespace decode {

namespace {

// The stream followed alone is read at about this rate, every fold samples averaged into one: a
// clean signal needs no more.
constexpr double kFollowingRate = 11025;
// Where every stream has gone this long without a run of consistent cycles (noise, hiss, music,
// silence between programs), only the sentinels read on...
constexpr double kRestAfterSeconds = 1.0;
// ... until one of them holds a run as long as this many short cycles of the slowest tape, half
// a leader, or has found a leader.
constexpr double kRouseRunCycles = 16;
constexpr double kSlowestTape = 0.55;

}  // namespace

// The fold is rounded down, so the following rate is not below 11025 where the reading rate is
// not: 48000 / 11025 gives 4, which reads at 12000.
StreamSchedule::StreamSchedule(const DecoderOptions& o, const StreamSetup& common,
                               const FrameHistory& history, std::vector<CandidateBlock>* out,
                               std::function<void()> beforeChange)
    : rate_(o.sampleRate),
      setup_(common),
      specs_(StreamsUsed(o)),
      history_(history),
      out_(out),
      beforeChange_(std::move(beforeChange)),
      followingFold_(std::max(1, static_cast<int>(o.sampleRate / common.step / kFollowingRate))),
      twinning_(specs_.size(), ReadsItself{}),
      streams_(specs_.size()) {
  if (o.channels != 2 || o.channel != ChannelMode::Auto) return;
  twins_ = true;
  const auto left = [&](StreamBand band) -> Twinning {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      const StreamPlan& s = specs_[i];
      if (s.channel == ChannelUsed{ChannelKind::Single, 0} && s.band == band) return CopyOf{i};
    }
    return ReadsItself{};
  };
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    const StreamPlan& s = specs_[i];
    // With equal channels the difference is zero, and the mix, half of their sum, is the left
    // channel itself.
    if (s.channel.kind == ChannelKind::Difference) {
      twinning_[i] = Silent{};
    } else if (s.channel.kind == ChannelKind::Mix || s.channel.index == 1) {
      twinning_[i] = left(s.band);
    }
  }
}

std::optional<std::size_t> StreamSchedule::Followed() const {
  if (const auto* f = std::get_if<Following>(&mode_)) return f->stream;
  if (const auto* c = std::get_if<Checking>(&mode_)) return c->stream;
  return std::nullopt;
}

// twinning_ keeps its entries after Part, so twins_ has to be asked as well.
bool StreamSchedule::Twinned(std::size_t stream) const {
  return twins_ && !std::holds_alternative<ReadsItself>(twinning_[stream]);
}

// from must be a multiple of fold, as the stream counts its position in whole folds.
void StreamSchedule::Start(std::size_t i, int fold, std::uint64_t from, const StreamSetup& common) {
  beforeChange_();
  if (Twinned(i)) {
    streams_[i].reset();
    return;
  }
  Emplace(i, fold, from, common);
  Replay(*streams_[i], from);
}

void StreamSchedule::Emplace(std::size_t i, int fold, std::uint64_t from,
                             const StreamSetup& common) {
  beforeChange_();
  streams_[i].emplace(SetupOf(specs_[i], common), specs_[i].channel, i, fold, from, out_);
}

void StreamSchedule::Replay(CandidateStream& stream, std::uint64_t from) const {
  for (std::uint64_t at = from; at < history_.End();) {
    const float* values = nullptr;
    const float* peaks = nullptr;
    const std::size_t n = history_.Read(at, setup_.slice, values, peaks);
    stream.Read(values, peaks, n);
    at += n;
  }
}

void StreamSchedule::ReadAllFrom(std::uint64_t start) {
  mode_ = AllStreams{};
  for (std::size_t i = 0; i < streams_.size(); ++i) Start(i, 1, start, setup_);
}

// Restarting the quiet clock gives the roused streams a full second before MayRest can agree
// again.
void StreamSchedule::Rouse(std::uint64_t start, std::uint64_t now) {
  quietSince_ = now;
  ReadAllFrom(start);
}

// Needs a followed stream, as Followed() is dereferenced unasked. The restart uses the common
// setup, which brings back the polarity that Follow left out.
void StreamSchedule::Check(std::uint64_t start) {
  const std::size_t followed = *Followed();
  Start(followed, 1, start, setup_);
  mode_ = Checking{followed};
}

std::uint64_t StreamSchedule::FollowingStart(double end) const {
  const std::uint64_t fold = static_cast<std::uint64_t>(followingFold_);
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  std::uint64_t start =
      std::clamp(static_cast<std::uint64_t>(end) / step, history_.Begin(), history_.End());
  // Rounds up to a whole fold, or one fold back if that passes the end: with folds of 4, 1001
  // becomes 1004, but 1000 where the history ends at 1002.
  start = (start + fold - 1) / fold * fold;
  if (start > history_.End()) start -= fold;
  return start;
}

void StreamSchedule::Follow(std::size_t index, Polarity polarity, std::uint64_t start) {
  beforeChange_();
  mode_ = Following{index};
  for (std::optional<CandidateStream>& stream : streams_) stream.reset();
  StreamSetup setup = setup_;
  setup.normal = polarity == Polarity::Normal;
  setup.inverted = polarity == Polarity::Inverted;
  Start(index, followingFold_, start, setup);
}

// A sole stream whose fold is 1 gains nothing from being followed, since it would be read just as
// before.
bool StreamSchedule::MayFollow(std::size_t stream) const {
  return !std::holds_alternative<Following>(mode_) && (streams_.size() > 1 || followingFold_ > 1) &&
         Followable(specs_[stream]);
}

// The frames before at must have been equal in both channels, and the left streams read exactly
// that far, for a copy of their state to stand for the other channel's.
void StreamSchedule::Part(std::uint64_t at) {
  beforeChange_();
  twins_ = false;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (std::holds_alternative<Silent>(twinning_[i])) {
      // Fresh, as it would be after reading nothing but silence.
      if (AllRun()) Emplace(i, 1, at, setup_);
    } else if (const auto* copy = std::get_if<CopyOf>(&twinning_[i])) {
      const std::optional<CandidateStream>& source = streams_[copy->stream];
      // While one stream is followed or checked, the copies stay empty; with twins_ now false, a
      // later Start builds them from history.
      const bool runs = AllRun() || (IsResting() && Sentinel(specs_[i]));
      if (source && source->Fold() == 1 && runs) {
        streams_[i].emplace(source->Twin(specs_[i].channel, i));
      }
    }
  }
}

std::optional<double> StreamSchedule::EarliestOpen() const {
  std::optional<double> open;
  for (const std::optional<CandidateStream>& stream : streams_) {
    if (!stream) continue;
    if (const std::optional<double> at = stream->EarliestOpen(); at && (!open || *at < *open)) {
      open = at;
    }
  }
  return open;
}

// A leader this close to where the stream began may have started earlier, unheard; at sample 0
// nothing came before.
bool StreamSchedule::LeaderCut(const CandidateBlock& reading) const {
  const std::optional<CandidateStream>& stream = streams_[reading.stream];
  return stream && stream->Since() > 0 &&
         reading.leaderStart <= stream->Since() + kSameLeaderSeconds * rate_;
}

bool StreamSchedule::Quiet(const CandidateStream& stream, double now) const {
  // 16 cycles at 0.55 of nominal speed last as long as about 29 nominal ones. A stream with no
  // open reading counts as open from now, and so as quiet.
  const double run = kRouseRunCycles / kSlowestTape * rate_ / tape::kShortCycleHz;
  return stream.Searching() && stream.EarliestOpen().value_or(now) + run >= now;
}

bool StreamSchedule::MayRest(bool idle, std::uint64_t reduced, double now) {
  const bool quiet =
      AllRun() && idle && std::all_of(streams_.begin(), streams_.end(), [&](const auto& stream) {
        return !stream || Quiet(*stream, now);
      });
  // Any other mode also resets the clock, so the second of quiet is counted while all streams run.
  if (!quiet) {
    quietSince_ = reduced;
    return false;
  }
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  return double((reduced - quietSince_) * step) >= kRestAfterSeconds * rate_;
}

void StreamSchedule::Rest() {
  beforeChange_();
  // The sentinels keep their state and read on without a gap or replay.
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (!Sentinel(specs_[i])) streams_[i].reset();
  }
  mode_ = Resting{};
}

bool StreamSchedule::Stirring(double now) const {
  return std::any_of(streams_.begin(), streams_.end(),
                     [&](const auto& stream) { return stream && !Quiet(*stream, now); });
}

}  // namespace decode
