// Every candidate stream (each channel, their mix and, for two channels, their difference, and
// narrow-band twins of the channels) can be conditioned and read with both polarities. Reading
// them all at the full rate costs many times what a clean recording needs, so once a block is
// read good the decoder follows the stream that read it alone, at a lower rate. Where that
// stream fails a block, or gives up on a leader, it first reads there again alone at the full
// rate with both polarities, from the last seconds of the recording, which a history of fixed
// size keeps: on a noisy but sound stream that is most often enough. Where that fails too, or
// the followed stream finds no block for a while, every stream reads again at the full rate,
// and goes on until a block is good again. The readings of one block meet in a pending list
// and are made into one block once no stream can still be reading it; one that no stream read
// good is read once more in a narrower band first.
//
// Which streams run, and when, is decided only at fixed places in the recording (every kSlice
// frames), so the result is the same however the input is chunked.
#include "RecordingDecoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "BlockVote.h"
#include "CandidateStream.h"
#include "CompensatedReading.h"
#include "EqualizedReading.h"
#include "FourFloats.h"
#include "FrameHistory.h"
#include "Signal.h"
#include "SliceWorker.h"
#include "ToneMap.h"
#include "UnreadStretches.h"

namespace decode {

namespace {

// Frames handled per pass over the candidate streams, and the spacing of the decisions.
constexpr std::size_t kSlice = 4096;
// A slice is tamed in this many pieces, each by whichever thread is free.
constexpr std::size_t kTamingPieces = 4;
// Streams are read at a rate of at least this much, every whole number of samples of a faster
// recording averaged into one: the tones need no more, and the work shrinks with the rate.
constexpr double kReadingRate = 44100;
// The stream followed alone is read at about this rate, folded alike: a clean signal needs no
// more...
constexpr double kFollowingRate = 11025;
// ... and a block it reads good is taken as it is only when no bit of it was less sure than
// this: a reading at the lower rate that is only just good is checked by all at the full rate.
constexpr float kTrustedConfidence = 0.5f;
// Readings of one block: their leaders overlap, give or take this many seconds.
constexpr double kSameLeaderSeconds = 0.005;
// How far back the streams can read again: a long leader and the longest block at 0.6 times
// nominal speed...
constexpr double kHistorySeconds = 6;
// ... within this much memory, which for eight channels at a high rate holds less.
constexpr std::size_t kHistoryBytes = 16u << 20;
// Streams that read again start this long before the leader, so that their filters have
// settled when it begins, unless a block ends closer to it.
constexpr double kPrerollSeconds = 0.05;
// Besides the streams in the band every stream is conditioned in, some are read in narrower ones
// too; they run only while all streams run. A lower low-pass leaves a response that weakens the
// long tone against the short (a head's rising response) and hiss clearer...
constexpr Band kNarrowStreamBand{30, 2, 3300, 2};
// ... and a band-pass, hum with its harmonics and hiss: its high-pass sits above hum's strong
// harmonics and below the long tone at 0.65 times nominal speed, its low-pass is steep, for
// hiss and a square wave's harmonics.
constexpr Band kBandPassStreamBand{800, 2, 4000, 8};
// ... and two treble tilts: a head whose response falls near the short tone leaves it weaker
// than the long, so that hiss takes its edges and cycles are lost; a gentle high-pass between
// the tones evens them, at two corners for slow and fast tapes, and a steep low-pass just above
// the short tone at nominal speed takes the hiss beyond it (a fast tape's tones are read by
// the wider streams).
constexpr Band kTrebleStreamBand{1500, 2, 3700, 8};
constexpr Band kHighTrebleStreamBand{1900, 2, 3700, 8};
// A block no stream read good is read once more from the stream that read it best, in a
// narrower band: hum and hiss that moved its edges are weaker there, and its readings join the
// vote.
constexpr Band kNarrowBand{500, 2, 3600, 2};
// A long leader that begins this soon after a block ends, at its speed within this fraction, is
// the tape's next block: a note of music seldom begins there at the tape's own tone.
constexpr double kFollowsSeconds = 0.25;
constexpr double kSameSpeed = 0.03;
// ... and so is one at least this long at the speed of a block of the recording; the latest
// few such leaders wait for a block to come.
constexpr double kHeaderLeaderSeconds = 1.0;
constexpr std::size_t kMostSuspects = 4;
// Leaders no block came of that overlap are one leader, heard in pieces by the streams that lost
// an edge in it, if their speeds agree within this fraction (wow and a piece's few cycles move
// them apart); a tone at another pitch that follows at once is something else.
constexpr double kSameLeaderSpeed = 0.06;
// Every compensated stream read is one more chance for misread bits that cancel in the 8-bit
// checksum: a good reading of one must have told every cycle this clearly (unless another read
// the same bytes), and more clearly still where a leader is read again, from another channel or
// from more of the recording.
constexpr float kClearFirstRead = 0.1f;
constexpr float kClearReadAgain = 0.25f;
// A leader no block came of, whose block was still being read where the history ended, is read
// again once the history holds this much more.
constexpr double kRetrySeconds = 0.25;
// The followed stream found no block for this long after the last one: the others look too.
constexpr double kLostSeconds = 1.0;
// A leader the followed stream gave up on, and did not find again within this long, may be a
// block that only another polarity or stream can read.
constexpr double kMissedSeconds = 0.05;
// Where every stream has gone this long without a run of consistent cycles (noise, hiss, music,
// silence between programs), only the sentinels read on: the first two channels, each in the
// wide band with both polarities...
constexpr double kRestAfterSeconds = 1.0;
// ... until one of them holds a run as long as this many short cycles of the slowest tape, half
// a leader, or has found a leader...
constexpr double kRouseRunCycles = 16;
constexpr double kSlowestTape = 0.55;
// ... when every stream reads again from this long before it, so that a leader the sentinel
// heard only in pieces is read whole.
constexpr double kRouseMarginSeconds = 0.5;
// Channels the tone map looks at for tape signal: the first two, which hold the tape in any
// recording of one.
constexpr int kMappedChannels = 2;

// Values beyond any recording (NaN, infinities, far past full scale) would poison the filters'
// state for the rest of the input.
inline float Tame(float v) {
  return v == v ? std::clamp(v, -16.0f, 16.0f) : 0.0f;
}

// The first of n stereo frames whose two channels differ, or n. Tamed frames hold no NaN, so
// equal bits are equal values: runs of frames are compared as bits, many at once, and only a run
// whose bits differ somewhere is looked at value by value (-0 and 0 are one value).
std::size_t FirstApart(const float* frames, std::size_t n) {
  constexpr std::size_t kRun = 64;
  for (std::size_t j = 0; j < n; j += kRun) {
    const std::size_t end = std::min(n, j + kRun);
    std::uint32_t differ = 0;
    for (std::size_t k = j; k < end; ++k) {
      std::uint64_t frame;
      std::memcpy(&frame, frames + 2 * k, sizeof frame);
      differ |= static_cast<std::uint32_t>(frame ^ (frame >> 32));
    }
    if (differ == 0) continue;
    for (std::size_t k = j; k < end; ++k) {
      if (frames[2 * k] != frames[2 * k + 1]) return k;
    }
  }
  return n;
}

// Tames n stereo frames into out; whether the bits of some frame's two channels differ there.
// Four values at a time, each lane as Tame does it, the channels compared on the way.
bool TameStereo(const float* in, float* out, std::size_t n) {
  const FourFloats low = FourOf(-16.0f), high = FourOf(16.0f), zero = FourOf(0.0f);
  FourBits differ{};
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const FourFloats v = LoadFour(in + 2 * i);
    FourFloats t = v < low ? low : v;
    t = high < v ? high : t;
    t = v == v ? t : zero;
    StoreFour(out + 2 * i, t);
    const FourBits bits = BitsOf(t);
    differ |= bits ^ __builtin_shufflevector(bits, bits, 1, 0, 3, 2);
  }
  bool apart = (differ[0] | differ[1] | differ[2] | differ[3]) != 0;
  for (; i < n; ++i) {
    out[2 * i] = Tame(in[2 * i]);
    out[2 * i + 1] = Tame(in[2 * i + 1]);
    apart = apart || std::memcmp(out + 2 * i, out + 2 * i + 1, sizeof(float)) != 0;
  }
  return apart;
}

// Whether speed a is speed b within the fraction within of it.
bool SpeedsAgree(double a, double b, double within) {
  return std::abs(a / b - 1) <= within;
}

int StepFor(double sampleRate) {
  return std::max(1, static_cast<int>(sampleRate / kReadingRate));
}

const DecoderOptions& Checked(const DecoderOptions& o) {
  if (!(o.sampleRate >= 8000 && o.sampleRate <= 384000)) {
    throw std::invalid_argument("sample rate " + std::to_string(o.sampleRate) +
                                " is outside 8000 to 384000");
  }
  if (o.channels < 1 || o.channels > 8) {
    throw std::invalid_argument("channel count " + std::to_string(o.channels) +
                                " is outside 1 to 8");
  }
  return o;
}

// The band a candidate stream is conditioned in.
enum class StreamBand { Wide, Narrow, BandPass, Treble, HighTreble };

// The band of a stream other than the wide ones, which take the common setup's.
Band BandOf(StreamBand band) {
  switch (band) {
    case StreamBand::Narrow:
      return kNarrowStreamBand;
    case StreamBand::BandPass:
      return kBandPassStreamBand;
    case StreamBand::Treble:
      return kTrebleStreamBand;
    case StreamBand::HighTreble:
      return kHighTrebleStreamBand;
    case StreamBand::Wide:
      break;
  }
  return Band{};
}

// A candidate stream: its channel and band.
// The bands a compensated stream is read in: those of the streams that run while all run.
std::span<const Band> CompensatedBands() {
  static const Band bands[] = {StreamSetup{}.band, kNarrowStreamBand, kBandPassStreamBand,
                               kTrebleStreamBand, kHighTrebleStreamBand};
  return bands;
}

struct StreamSpec {
  ChannelUsed channel;
  StreamBand band = StreamBand::Wide;
};

std::vector<StreamSpec> StreamsUsed(const DecoderOptions& o) {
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
  std::vector<StreamSpec> specs;
  for (const ChannelUsed& c : used) specs.push_back({c, StreamBand::Wide});
  // Narrow twins of each channel of a mono or stereo recording, or of the one stream chosen,
  // or of the mix of more channels.
  for (const ChannelUsed& c : used) {
    const bool twin = used.size() == 1 || (o.channels <= 2 ? c.kind == ChannelKind::Single
                                                           : c.kind == ChannelKind::Mix);
    if (twin) {
      specs.push_back({c, StreamBand::Narrow});
      specs.push_back({c, StreamBand::BandPass});
      specs.push_back({c, StreamBand::Treble});
      specs.push_back({c, StreamBand::HighTreble});
    }
  }
  return specs;
}

StreamSetup SetupFor(const DecoderOptions& o) {
  StreamSetup setup;
  setup.sampleRate = o.sampleRate;
  setup.step = StepFor(o.sampleRate);
  setup.width = static_cast<std::size_t>(o.channels);
  setup.slice = kSlice / static_cast<std::size_t>(setup.step);
  setup.normal = o.polarity != PolarityMode::Inverted;
  setup.inverted = o.polarity != PolarityMode::Normal;
  return setup;
}

std::size_t HistoryFrames(const StreamSetup& s) {
  const std::size_t perFrame = s.width * sizeof(float) * (s.step > 1 ? 2 : 1);
  const auto wanted = static_cast<std::size_t>(kHistorySeconds * s.sampleRate / s.step);
  return std::min(wanted, kHistoryBytes / perFrame);
}

}  // namespace

class RecordingDecoder::Impl {
 public:
  explicit Impl(const DecoderOptions& options);
  void Feed(std::span<const float> interleaved);
  void Finish();

  DecoderOptions options;
  std::vector<DecodedBlock> blocks;
  std::size_t blocksTaken = 0;
  UnreadStretches unread;
  std::uint64_t frames = 0;

 private:
  void Steps(const float* interleaved, std::size_t steps);
  bool Resting(std::size_t stream) const { return twins_ && aliasOf_[stream] != kNone; }
  // A treble-tilted stream reads blocks that hiss hid from the others, but followed alone it
  // missed a block the others read: while only such a stream reads good, all streams read on.
  bool Followable(std::size_t stream) const {
    return specs_[stream].band != StreamBand::Treble &&
           specs_[stream].band != StreamBand::HighTreble;
  }
  void ReadAll(const float* reduced, const float* peaks, std::size_t m);
  void Diverge(std::uint64_t at);
  // Frames of the input tamed into the history, staged there until they are read.
  struct Tamed {
    const float* in = nullptr;  // their input
    std::uint64_t at = 0;       // the reduced frame of the first
    std::size_t m = 0;
    float* values = nullptr;
    float* peaks = nullptr;
    std::size_t same = 0;  // frames before the two channels part, m where they do not
    // ... within each piece, where it is tamed by pieces.
    std::array<std::size_t, kTamingPieces> pieceSame{};
  };
  // Room in the history for the next slice of the input, or as much of it as there is: in and
  // steps move past it.
  Tamed StageSlice(const float*& in, std::size_t& steps);
  // The slice's values tamed into their room: whole, or piece by piece, then joined.
  void TameSlice(Tamed& slice) const;
  void TamePiece(Tamed& slice, std::size_t piece) const;
  static void JoinPieces(Tamed& slice);
  Tamed TamedNow(const float*& in, std::size_t& steps);
  // Reads the first slice waiting, with the next slice's edges found and the one after it (from
  // in, where steps are left) tamed alongside.
  void ReadFirst(const float*& in, std::size_t& steps);
  // A slice read as the channels part: the streams that rested take up reading there.
  void ReadParting(const Tamed& slice);
  // The worker's job: the streams' edges of the slice tamed ahead, then the slice after it
  // tamed, where there is one and the caller has not begun to tame it.
  void FindAhead();
  // Tames pieces of the slice after the next, as long as the other thread has not begun them.
  void ClaimTaming();
  // The worker begins to find the edges of slice, and to tame taming where there is one.
  void FindAheadOf(const Tamed& slice, Tamed* taming);
  // Whether the worker has a thread: without one, finding edges ahead would only take the
  // slices out of the order in which their frames are still in the cache.
  bool Alongside() const { return worker_.Place() == SliceWorker::Where::Alongside; }
  // Until the worker has found them.
  void AwaitAhead();
  // ... or stopped, before any stream is made, replaced or dropped: the streams it did not come
  // to find their edges when they read those frames, if they still run then.
  void StopAhead();
  void Decide();
  // The streams that read on at rest.
  bool Sentinel(std::size_t stream) const {
    return specs_[stream].band == StreamBand::Wide &&
           specs_[stream].channel.kind == ChannelKind::Single &&
           specs_[stream].channel.index < kMappedChannels;
  }
  // The stream holds no run of cycles as long as a sentinel's wakes the rest with, nor a block.
  bool Quiet(const CandidateStream& stream) const;
  // Whether every stream has been quiet long enough to rest, and putting them there.
  bool MayRest();
  void Rest();
  // Whether a sentinel, or a reading, calls the streams back; and calling them.
  bool Stirring() const;
  void Rouse();
  double LastEnd() const;
  std::optional<double> WakeFrom() const;
  std::optional<double> MissedFrom();
  void Start(std::size_t stream, int fold, std::uint64_t from, const StreamSetup& setup);
  // Stream number i, made afresh to begin at reduced frame from, in its band.
  void Emplace(std::size_t i, int fold, std::uint64_t from, const StreamSetup& common);
  std::uint64_t ReadAgainFrom(double leader);
  void Check(double leader);
  void Wake(double leader);
  void Follow(std::size_t stream, Polarity polarity);
  void DropFrom(double sample);
  void Settle(bool all);
  bool LeaderCut(const CandidateBlock& reading) const;
  std::optional<double> EarliestOpen() const;
  // No block can come any more that begins before this sample.
  double Horizon() const;
  // ... from the streams as they read now, without reading the history again: the tone maps
  // read up to here while the history still holds it; a block that a stream reading again
  // finds later is taken from their stretches when those are judged.
  double ReadingHorizon() const;
  // The tone maps read the history up to reduced frame limit, passing over the blocks settled.
  void MapTones(std::uint64_t limit);
  void TakeTones();
  void ReadNarrow(std::vector<CandidateBlock>& readings, const CandidateBlock& best) const;
  // Long leaders no block came of, taken from the readings, whichever streams run: kept to be
  // read once more once no stream can still read a block from them.
  void TakeLeaders();
  // Each kept leader that no reading accounts for, read through phase compensators.
  void ReadLeaders(std::optional<double> open);
  // ... and then through a filter fitted to it, and then through phase compensators.
  void ReadFitted(std::vector<CandidateBlock>& readings, const CandidateBlock& best) const;
  // The reduced frames a block is read again over: from a little before its leader to a
  // little after its end.
  ReadAgainSpan SpanOf(const CandidateBlock& reading) const;
  void ReadCompensated(std::vector<CandidateBlock>& readings, const CandidateBlock& best) const;
  // Feeds stream what the history holds from reduced frame from on.
  void Replay(CandidateStream& stream, std::uint64_t from) const;

  StreamSetup setup_;
  std::vector<StreamSpec> specs_;
  // While the two channels of a stereo recording have been the same, the streams that would
  // only repeat another's readings rest: the right channel and the mix (as copies of the left)
  // and the difference (silent). aliasOf_ gives, for each stream, the one it copies, kSilent,
  // or kNone.
  static constexpr int kNone = -1;
  static constexpr int kSilent = -2;
  bool twins_ = false;
  std::vector<int> aliasOf_;
  // One per channel used; empty while at rest.
  std::vector<std::optional<CandidateStream>> streams_;
  std::vector<CandidateBlock> pending_;
  // Long leaders no block came of, and how far the history reached when each was last read.
  // The channels that told of it, each with the longest leader it heard: a noisy channel may
  // tell of a leader first, and the frames after it may be read only from another.
  struct HeardOn {
    ChannelUsed channel;
    double length = 0;
  };
  struct MissedLeader {
    CandidateBlock reading;
    std::vector<HeardOn> heard;
    double triedTo = 0;
  };
  std::vector<MissedLeader> leaders_;
  // What the compensated streams read after a missed leader, in the channels that heard it.
  CompensatedReadings ReadMissed(MissedLeader& missed, const ReadAgainSpan& span) const;
  static void Hear(MissedLeader& missed, const HeardOn& heard);
  std::uint64_t reducedTotal_ = 0;
  int followingFold_ = 1;
  FrameHistory history_;
  // Which streams run: all of them at the full rate; the one followed alone at its lower rate;
  // or that one alone at the full rate, reading again a block it failed at the lower one.
  // Or the sentinels alone, where nothing looks like a leader.
  enum class Mode { AllStreams, Following, Checking, Resting };
  Mode mode_ = Mode::AllStreams;
  // The stream followed or checking; none while all run.
  std::optional<std::size_t> followed_;
  // Where the last block settled ended, in samples of the recording.
  double settledEnd_ = 0;
  double settledSpeed_ = 0;     // of the block that ended there, in percent of nominal
  std::vector<double> speeds_;  // the blocks settled were at, each within kSameSpeed of one
  // Long leaders nothing could read, until a block at their speed says they were the tape's.
  struct Suspect {
    SignalStretch stretch;
    double speedPercent = 0;
  };
  std::vector<Suspect> suspects_;
  bool AtTapeSpeed(double speedPercent) const;
  std::vector<float> partial_;     // values of a frame cut by a chunk boundary
  std::vector<ToneMap> toneMaps_;  // one per channel mapped
  // The reduced frame the tone maps read next, and the settled blocks ahead of it that they
  // pass over, in reduced frames: where a block was read, they have nothing to look for.
  std::uint64_t mapped_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> mapSkips_;
  // The reduced frame since which every stream, all running, has been quiet.
  std::uint64_t quietSince_ = 0;
  bool finished_ = false;
  // The slice whose edges the worker finds while the streams read the one before it, and the
  // one it tames.
  Tamed ahead_;
  Tamed* taming_ = nullptr;
  // The slices tamed and not yet read, within a call of Feed: the first, and the next.
  std::optional<Tamed> slice_;
  std::optional<Tamed> next_;
  // The next piece of it to tame, counted up by whichever thread, the caller or the worker, is
  // free: the one whose part of the slice took less time tames more of the next.
  std::atomic<std::size_t> tamingNext_{0};
  // Set where the streams are about to change: the worker finds no more edges ahead.
  std::atomic<bool> stopAhead_{false};
  // Last, so that it is gone, its job done, before anything the job reads.
  SliceWorker worker_;
};

RecordingDecoder::Impl::Impl(const DecoderOptions& o)
    : options(Checked(o)),
      unread(o.sampleRate),
      setup_(SetupFor(o)),
      specs_(StreamsUsed(o)),
      history_(setup_.width, HistoryFrames(setup_), setup_.slice, setup_.step > 1),
      worker_(o.edgeWork, [this] { FindAhead(); }) {
  followingFold_ = std::max(1, static_cast<int>(o.sampleRate / setup_.step / kFollowingRate));
  streams_.resize(specs_.size());
  aliasOf_.assign(specs_.size(), kNone);
  if (o.channels == 2 && o.channel == ChannelMode::Auto) {
    twins_ = true;
    const auto find = [&](ChannelKind kind, int index, StreamBand band) {
      for (std::size_t i = 0; i < specs_.size(); ++i) {
        const StreamSpec& s = specs_[i];
        if (s.channel.kind == kind && s.channel.index == index && s.band == band) {
          return static_cast<int>(i);
        }
      }
      return kNone;
    };
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      const StreamSpec& s = specs_[i];
      if (s.channel.kind == ChannelKind::Difference) {
        aliasOf_[i] = kSilent;
      } else if (s.channel.kind == ChannelKind::Mix || s.channel.index == 1) {
        aliasOf_[i] = find(ChannelKind::Single, 0, s.band);
      }
    }
  }
  for (std::size_t i = 0; i < specs_.size(); ++i) Start(i, 1, 0, setup_);
  for (int c = 0; c < std::min(o.channels, kMappedChannels); ++c) {
    toneMaps_.emplace_back(o.sampleRate / setup_.step, double(setup_.step));
  }
}

void RecordingDecoder::Impl::Start(std::size_t i, int fold, std::uint64_t from,
                                   const StreamSetup& common) {
  // Reads what the history holds from reduced frame from, to catch up with the rest.
  StopAhead();
  if (Resting(i)) {
    streams_[i].reset();
    return;
  }
  Emplace(i, fold, from, common);
  Replay(*streams_[i], from);
  TakeLeaders();
}

void RecordingDecoder::Impl::Emplace(std::size_t i, int fold, std::uint64_t from,
                                     const StreamSetup& common) {
  StopAhead();
  StreamSetup setup = common;
  if (specs_[i].band != StreamBand::Wide) {
    setup.band = BandOf(specs_[i].band);
    setup.narrow = true;
  }
  streams_[i].emplace(setup, specs_[i].channel, i, fold, from, &pending_);
}

void RecordingDecoder::Impl::Replay(CandidateStream& stream, std::uint64_t from) const {
  for (std::uint64_t at = from; at < history_.End();) {
    const float* values = nullptr;
    const float* peaks = nullptr;
    const std::size_t n = history_.Read(at, setup_.slice, values, peaks);
    stream.Read(values, peaks, n);
    at += n;
  }
}

void RecordingDecoder::Impl::Feed(std::span<const float> values) {
  if (finished_) throw std::logic_error("RecordingDecoder fed after Finish");
  // Slices hold whole steps of whole frames; what is left waits for the next values.
  const std::size_t group = setup_.width * static_cast<std::size_t>(setup_.step);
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
  // Each slice is tamed into the history, staged, and read once the next is tamed too: while
  // the streams' readers read one, the worker finds the streams' edges in the next, and the
  // slice after that is tamed. Every slice fed is read before Feed returns, so that a caller
  // who feeds a live recording sees each block as soon as its frames are in.
  while (steps > 0 || slice_) {
    if (!slice_) {
      slice_ = TamedNow(in, steps);
      if (Alongside() && steps > 0 && slice_->same == slice_->m) {
        // The first slice's edges are found ahead too, while both threads tame the next.
        next_ = StageSlice(in, steps);
        FindAheadOf(*slice_, &*next_);
        ClaimTaming();
        AwaitAhead();
        JoinPieces(*std::exchange(taming_, nullptr));
      }
    } else if (!next_ && steps > 0) {
      next_ = TamedNow(in, steps);
    } else {
      ReadFirst(in, steps);
    }
  }
}

RecordingDecoder::Impl::Tamed RecordingDecoder::Impl::TamedNow(const float*& in,
                                                               std::size_t& steps) {
  Tamed slice = StageSlice(in, steps);
  TameSlice(slice);
  return slice;
}

void RecordingDecoder::Impl::ReadFirst(const float*& in, std::size_t& steps) {
  Tamed slice = *slice_;
  history_.Publish(slice.m);
  // Tamed before the channels parted, the slice is apart throughout.
  if (!twins_) slice.same = slice.m;
  std::optional<Tamed> after;
  if (slice.same < slice.m) {
    // Where the channels part, the slice is read on its own, as the streams change within it.
    ReadParting(slice);
  } else {
    for (std::optional<CandidateStream>& stream : streams_) {
      if (stream) stream->Ready(slice.values, slice.peaks, slice.m, slice.at);
    }
    if (steps > 0) after = StageSlice(in, steps);
    if (Alongside() && next_ && next_->same == next_->m) {
      FindAheadOf(*next_, after ? &*after : nullptr);
    } else if (after) {
      TameSlice(*after);
    }
    for (std::optional<CandidateStream>& stream : streams_) {
      if (stream) stream->ReadReady();
    }
    TakeLeaders();
  }
  reducedTotal_ += slice.m;
  frames += slice.m * static_cast<std::uint64_t>(setup_.step);
  if (reducedTotal_ % setup_.slice == 0) Decide();
  ClaimTaming();
  AwaitAhead();
  if (taming_) JoinPieces(*std::exchange(taming_, nullptr));
  if (!after && steps > 0 && next_) after = TamedNow(in, steps);
  slice_ = std::exchange(next_, after);
}

RecordingDecoder::Impl::Tamed RecordingDecoder::Impl::StageSlice(const float*& in,
                                                                 std::size_t& steps) {
  Tamed slice;
  slice.in = in;
  slice.at = history_.StagedEnd();
  const std::size_t room = setup_.slice - static_cast<std::size_t>(slice.at % setup_.slice);
  slice.m = std::min(room, steps);
  const FrameHistory::Frames into = history_.Stage(slice.m);
  slice.values = into.values;
  slice.peaks = into.peaks;
  in += slice.m * setup_.width * static_cast<std::size_t>(setup_.step);
  steps -= slice.m;
  return slice;
}

void RecordingDecoder::Impl::TameSlice(Tamed& slice) const {
  for (std::size_t piece = 0; piece < kTamingPieces; ++piece) TamePiece(slice, piece);
  JoinPieces(slice);
}

void RecordingDecoder::Impl::TamePiece(Tamed& slice, std::size_t piece) const {
  const std::size_t width = setup_.width;
  const std::size_t step = static_cast<std::size_t>(setup_.step);
  const std::size_t size = (slice.m + kTamingPieces - 1) / kTamingPieces;
  const std::size_t first = std::min(slice.m, piece * size);
  const std::size_t m = std::min(slice.m, first + size) - first;
  const float* in = slice.in + first * width * step;
  float* reduced = slice.values + first * width;
  float* peaks = slice.peaks ? slice.peaks + first * width : nullptr;
  // Whether the channels may part in this piece: where they are twins, known as they are tamed.
  bool apart = true;
  if (step == 1 && twins_) {
    apart = TameStereo(in, reduced, m);
  } else if (step == 1) {
    for (std::size_t i = 0; i < m * width; ++i) reduced[i] = Tame(in[i]);
  } else {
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
  std::size_t same = m;
  if (twins_ && apart) {
    same = FirstApart(reduced, m);
    if (peaks) same = std::min(same, FirstApart(peaks, same));
  }
  slice.pieceSame[piece] = same;
}

void RecordingDecoder::Impl::JoinPieces(Tamed& slice) {
  // The channels part in the first piece where they part.
  const std::size_t size = (slice.m + kTamingPieces - 1) / kTamingPieces;
  slice.same = slice.m;
  for (std::size_t piece = 0; piece < kTamingPieces; ++piece) {
    const std::size_t first = std::min(slice.m, piece * size);
    const std::size_t m = std::min(slice.m, first + size) - first;
    if (slice.pieceSame[piece] < m) {
      slice.same = first + slice.pieceSame[piece];
      return;
    }
  }
}

void RecordingDecoder::Impl::ReadParting(const Tamed& slice) {
  const std::size_t width = setup_.width;
  ReadAll(slice.values, slice.peaks, slice.same);
  Diverge(slice.at + slice.same);
  ReadAll(slice.values + slice.same * width,
          slice.peaks ? slice.peaks + slice.same * width : nullptr, slice.m - slice.same);
}

void RecordingDecoder::Impl::FindAhead() {
  for (std::optional<CandidateStream>& stream : streams_) {
    if (stopAhead_.load(std::memory_order_relaxed)) break;
    if (stream) stream->FindEdges(ahead_.values, ahead_.peaks, ahead_.m, ahead_.at);
  }
  ClaimTaming();
}

void RecordingDecoder::Impl::ClaimTaming() {
  if (!taming_) return;
  for (;;) {
    const std::size_t piece = tamingNext_.fetch_add(1, std::memory_order_relaxed);
    if (piece >= kTamingPieces) return;
    TamePiece(*taming_, piece);
  }
}

void RecordingDecoder::Impl::FindAheadOf(const Tamed& slice, Tamed* taming) {
  ahead_ = slice;
  taming_ = taming;
  tamingNext_.store(0, std::memory_order_relaxed);
  stopAhead_.store(false, std::memory_order_relaxed);
  worker_.Start();
}

void RecordingDecoder::Impl::AwaitAhead() {
  worker_.Wait();
}

void RecordingDecoder::Impl::StopAhead() {
  stopAhead_.store(true, std::memory_order_relaxed);
  worker_.Wait();
}

void RecordingDecoder::Impl::MapTones(std::uint64_t limit) {
  limit = std::min(limit, history_.End());
  if (mapped_ < history_.Begin()) {
    // Older frames are gone: what they held goes unmapped.
    mapped_ = history_.Begin();
    for (ToneMap& map : toneMaps_) map.Skip(mapped_);
  }
  std::sort(mapSkips_.begin(), mapSkips_.end());
  // While the two channels are one, so far, their maps are too: the second is the first's copy.
  const bool same = twins_ && toneMaps_.size() == 2;
  const std::size_t fed = same ? 1 : toneMaps_.size();
  std::size_t skip = 0;
  while (mapped_ < limit) {
    while (skip < mapSkips_.size() && mapSkips_[skip].second <= mapped_) ++skip;
    if (skip < mapSkips_.size() && mapSkips_[skip].first <= mapped_) {
      mapped_ = std::min(mapSkips_[skip].second, history_.End());
      for (ToneMap& map : toneMaps_) map.Skip(mapped_);
      continue;
    }
    std::uint64_t stop = limit;
    if (skip < mapSkips_.size()) stop = std::min(stop, mapSkips_[skip].first);
    const float* values = nullptr;
    const float* peaks = nullptr;
    const std::size_t n = history_.Read(mapped_, std::size_t(stop - mapped_), values, peaks);
    for (std::size_t c = 0; c < fed; ++c) toneMaps_[c].Feed(values + c, n, setup_.width);
    mapped_ += n;
  }
  if (same) toneMaps_[1] = toneMaps_[0];
  std::erase_if(mapSkips_, [&](const auto& s) { return s.second <= mapped_; });
  TakeTones();
}

void RecordingDecoder::Impl::TakeTones() {
  for (ToneMap& map : toneMaps_) {
    for (const SignalStretch& s : map.Take()) unread.Signal(s);
  }
}

double RecordingDecoder::Impl::Horizon() const {
  // Streams read again only from what the history holds.
  return std::min(double(history_.Begin() * static_cast<std::uint64_t>(setup_.step)),
                  ReadingHorizon());
}

double RecordingDecoder::Impl::ReadingHorizon() const {
  // No stream reads a block that begins before where it is open.
  double horizon = double(history_.End() * static_cast<std::uint64_t>(setup_.step));
  if (const std::optional<double> open = EarliestOpen()) horizon = std::min(horizon, *open);
  for (const CandidateBlock& c : pending_) horizon = std::min(horizon, c.leaderStart);
  for (const MissedLeader& m : leaders_) horizon = std::min(horizon, m.reading.leaderStart);
  return horizon;
}

void RecordingDecoder::Impl::ReadAll(const float* reduced, const float* peaks, std::size_t m) {
  if (m == 0) return;
  for (std::optional<CandidateStream>& stream : streams_) {
    if (stream) stream->Read(reduced, peaks, m);
  }
  TakeLeaders();
}

void RecordingDecoder::Impl::TakeLeaders() {
  const double slack = kSameLeaderSeconds * options.sampleRate;
  for (CandidateBlock& c : pending_) {
    if (c.kind != ReadingKind::LeaderOnly) continue;
    // Every stream and polarity that gave up on it tells of the same leader: one that read it
    // whole joins the pieces others heard of it, who lost an edge in it here and there.
    const auto overlaps = [&](const MissedLeader& m) {
      return c.leaderStart <= m.reading.dataStart + slack &&
             m.reading.leaderStart <= c.dataStart + slack &&
             SpeedsAgree(c.block.speedPercent, m.reading.block.speedPercent, kSameLeaderSpeed);
    };
    const double length = c.dataStart - c.leaderStart;
    const HeardOn heard{c.block.channel, length};
    MissedLeader joined{std::move(c), {heard}};
    for (MissedLeader& m : leaders_) {
      if (!overlaps(m)) continue;
      if (m.reading.dataStart - m.reading.leaderStart > length) {
        std::swap(joined.reading, m.reading);
      }
      joined.reading.leaderStart = std::min(joined.reading.leaderStart, m.reading.leaderStart);
      joined.reading.dataStart = std::max(joined.reading.dataStart, m.reading.dataStart);
      joined.triedTo = std::max(joined.triedTo, m.triedTo);
      for (const HeardOn& heard : m.heard) Hear(joined, heard);
      m.heard.clear();
    }
    std::erase_if(leaders_, [](const MissedLeader& m) { return m.heard.empty(); });
    leaders_.push_back(std::move(joined));
  }
  std::erase_if(pending_,
                [](const CandidateBlock& c) { return c.kind == ReadingKind::LeaderOnly; });
}

void RecordingDecoder::Impl::Hear(MissedLeader& missed, const HeardOn& heard) {
  const auto on = std::find_if(missed.heard.begin(), missed.heard.end(),
                               [&](const auto& h) { return h.channel == heard.channel; });
  if (on == missed.heard.end()) {
    missed.heard.push_back(heard);
  } else {
    on->length = std::max(on->length, heard.length);
  }
}

void RecordingDecoder::Impl::ReadLeaders(std::optional<double> open) {
  const double slack = kSameLeaderSeconds * options.sampleRate;
  const double retry = kRetrySeconds * options.sampleRate;
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  const double held = double(history_.End() * step);
  std::sort(leaders_.begin(), leaders_.end(), [](const auto& a, const auto& b) {
    return a.reading.leaderStart < b.reading.leaderStart;
  });
  std::vector<MissedLeader> kept;
  for (MissedLeader& missed : leaders_) {
    const CandidateBlock& leader = missed.reading;
    // Within a block settled since: a leader that ran into it.
    if (leader.dataStart <= settledEnd_) continue;
    const bool read = std::any_of(pending_.begin(), pending_.end(), [&](const auto& c) {
      return c.leaderStart <= leader.dataStart + slack && leader.leaderStart <= c.dataStart + slack;
    });
    if (read) continue;
    const double from = std::max(0.0, leader.leaderStart - kPrerollSeconds * options.sampleRate);
    // Read once no stream can still read a block from it and the history holds a good part of
    // its frames, and again as the history grows while the block was still being read where it
    // ends; at once when the leader is about to leave the history.
    const bool full = history_.End() - history_.Begin() >= HistoryFrames(setup_);
    const bool leaving = full && double(history_.Begin() * step) + retry >= from;
    const bool waiting = open && !leaving;
    const double readTo = std::max(missed.triedTo, leader.dataStart);
    if (waiting && (leader.dataStart + slack >= *open || held < readTo + retry)) {
      kept.push_back(std::move(missed));
      continue;
    }
    CompensatedReadings compensated =
        ReadMissed(missed, {static_cast<std::uint64_t>(from) / step, history_.End()});
    std::vector<CandidateBlock>& readings = compensated.readings;
    missed.triedTo = held;
    const bool cut = (compensated.cutAt && *compensated.cutAt + retry >= held) ||
                     std::any_of(readings.begin(), readings.end(), [&](const auto& r) {
                       return r.block.status == BlockStatus::Truncated &&
                              double(r.block.endSample) + retry >= held;
                     });
    if (waiting && cut) {
      kept.push_back(std::move(missed));
      continue;
    }
    // A long leader that follows a block at once, at its speed, begins the tape's next block,
    // whose frames nothing could read: unless a block read there after all accounts for it,
    // it is told as unread rather than passed over. So is one that lasts as a header's does,
    // once a block of the recording is at its speed: a note of music seldom holds its pitch so
    // long, and then at the tape's own tone.
    const double after = leader.leaderStart - settledEnd_;
    const bool follows = settledSpeed_ > 0 && after <= kFollowsSeconds * options.sampleRate &&
                         SpeedsAgree(leader.block.speedPercent, settledSpeed_, kSameSpeed);
    // As one stream heard it, not as pieces joined.
    const bool lasts = std::any_of(missed.heard.begin(), missed.heard.end(), [&](const auto& h) {
      return h.length >= kHeaderLeaderSeconds * options.sampleRate;
    });
    const SignalStretch stretch{leader.leaderStart,
                                leader.dataStart + UnreadStretches::kShortest * options.sampleRate};
    if (readings.empty() && (follows || (lasts && AtTapeSpeed(leader.block.speedPercent)))) {
      unread.Signal(stretch);
    } else if (readings.empty() && lasts) {
      if (suspects_.size() == kMostSuspects) suspects_.erase(suspects_.begin());
      suspects_.push_back({stretch, leader.block.speedPercent});
    }
    for (CandidateBlock& c : readings) pending_.push_back(std::move(c));
  }
  leaders_ = std::move(kept);
}

CompensatedReadings RecordingDecoder::Impl::ReadMissed(MissedLeader& missed,
                                                       const ReadAgainSpan& span) const {
  // The channel that heard the longest leader first; another only where it gave no good block.
  std::stable_sort(missed.heard.begin(), missed.heard.end(),
                   [](const HeardOn& a, const HeardOn& b) { return a.length > b.length; });
  CompensatedReadings first;
  for (const HeardOn& heard : missed.heard) {
    CandidateBlock leader = missed.reading;
    leader.block.channel = heard.channel;
    const bool again = missed.triedTo > 0 || &heard != &missed.heard.front();
    const float clearest = again ? kClearReadAgain : kClearFirstRead;
    CompensatedReadings read =
        decode::ReadCompensated(history_, setup_, leader, span, CompensatedBands(), clearest);
    if (std::any_of(read.readings.begin(), read.readings.end(),
                    [](const auto& r) { return r.block.status == BlockStatus::Good; })) {
      return read;
    }
    if (&heard == &missed.heard.front()) {
      first = std::move(read);
    } else if (read.cutAt) {
      first.cutAt = std::max(first.cutAt.value_or(0), *read.cutAt);
    }
  }
  return first;
}

bool RecordingDecoder::Impl::AtTapeSpeed(double speedPercent) const {
  return std::any_of(speeds_.begin(), speeds_.end(),
                     [&](double speed) { return SpeedsAgree(speedPercent, speed, kSameSpeed); });
}

void RecordingDecoder::Impl::Diverge(std::uint64_t at) {
  // The channels part at reduced frame at: the streams that rested take up reading from there,
  // each as the stream it was the same as, where that one runs.
  StopAhead();
  twins_ = false;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (aliasOf_[i] == kNone) continue;
    if (aliasOf_[i] == kSilent) {
      // Fresh, as it would be after reading nothing but silence.
      if (mode_ == Mode::AllStreams) Emplace(i, 1, at, setup_);
    } else if (const auto& source = streams_[static_cast<std::size_t>(aliasOf_[i])]; source) {
      const bool runs = mode_ == Mode::AllStreams || (mode_ == Mode::Resting && Sentinel(i));
      if (source->Fold() == 1 && runs) {
        streams_[i].emplace(source->Twin(specs_[i].channel, i));
      }
    }
  }
}

void RecordingDecoder::Impl::Decide() {
  if (mode_ == Mode::Resting && Stirring()) Rouse();
  if (followed_) {
    const auto earliest = [](std::optional<double> a, std::optional<double> b) {
      return !a ? b : !b ? a : std::min(*a, *b);
    };
    std::optional<double> from = earliest(WakeFrom(), MissedFrom());
    if (from && mode_ == Mode::Following) {
      // What the check read of the history is judged at once, before anything settles.
      Check(*from);
      from = earliest(WakeFrom(), MissedFrom());
    }
    if (from) {
      Wake(*from);
    } else if (streams_[*followed_]->Searching() &&
               double(frames) - LastEnd() >= kLostSeconds * options.sampleRate) {
      // Perhaps a block is on another stream alone.
      Wake(LastEnd());
    }
  }
  Settle(false);
  const double horizon = Horizon();
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  MapTones(static_cast<std::uint64_t>(std::max(0.0, ReadingHorizon())) / step);
  // A stretch the maps have still open may reach back to where it began.
  double keepFrom = std::min(horizon, double(mapped_ * step));
  for (const ToneMap& map : toneMaps_) {
    if (const std::optional<double> open = map.OpenSince()) keepFrom = std::min(keepFrom, *open);
  }
  unread.Settle(horizon, keepFrom);
  if (MayRest()) Rest();
}

bool RecordingDecoder::Impl::Quiet(const CandidateStream& stream) const {
  const double run = kRouseRunCycles / kSlowestTape * options.sampleRate / tape::kShortCycleHz;
  const double now = double(frames);
  return stream.Searching() && stream.EarliestOpen().value_or(now) + run >= now;
}

bool RecordingDecoder::Impl::MayRest() {
  const bool quiet = mode_ == Mode::AllStreams && pending_.empty() && leaders_.empty() &&
                     std::all_of(streams_.begin(), streams_.end(),
                                 [&](const auto& stream) { return !stream || Quiet(*stream); });
  if (!quiet) {
    quietSince_ = reducedTotal_;
    return false;
  }
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  return double((reducedTotal_ - quietSince_) * step) >= kRestAfterSeconds * options.sampleRate;
}

void RecordingDecoder::Impl::Rest() {
  StopAhead();
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (!Sentinel(i)) streams_[i].reset();
  }
  mode_ = Mode::Resting;
}

bool RecordingDecoder::Impl::Stirring() const {
  if (!pending_.empty() || !leaders_.empty()) return true;
  return std::any_of(streams_.begin(), streams_.end(),
                     [&](const auto& stream) { return stream && !Quiet(*stream); });
}

void RecordingDecoder::Impl::Rouse() {
  double earliest = double(frames);
  for (const std::optional<CandidateStream>& stream : streams_) {
    if (!stream) continue;
    if (const std::optional<double> open = stream->EarliestOpen()) {
      earliest = std::min(earliest, *open);
    }
  }
  for (const CandidateBlock& c : pending_) earliest = std::min(earliest, c.leaderStart);
  for (const MissedLeader& m : leaders_) earliest = std::min(earliest, m.reading.leaderStart);
  const std::uint64_t start = ReadAgainFrom(earliest - kRouseMarginSeconds * options.sampleRate);
  mode_ = Mode::AllStreams;
  quietSince_ = reducedTotal_;
  for (std::size_t i = 0; i < streams_.size(); ++i) Start(i, 1, start, setup_);
}

double RecordingDecoder::Impl::LastEnd() const {
  double end = settledEnd_;
  for (const CandidateBlock& c : pending_) end = std::max(end, double(c.block.endSample));
  return end;
}

std::optional<double> RecordingDecoder::Impl::WakeFrom() const {
  // A block the followed stream failed, or read good only just, by every reading it gave of
  // it: all read it again from its leader.
  const double slack = kSameLeaderSeconds * options.sampleRate;
  const auto trusted = [](const CandidateBlock& c) {
    return c.block.status == BlockStatus::Good && !c.checksumInDoubt &&
           (!c.quick || c.block.minConfidence >= kTrustedConfidence);
  };
  std::optional<double> from;
  for (const CandidateBlock& c : pending_) {
    if (trusted(c)) continue;
    const bool readGood = std::any_of(pending_.begin(), pending_.end(), [&](const auto& g) {
      return trusted(g) && g.leaderStart <= c.dataStart + slack &&
             c.leaderStart <= g.dataStart + slack;
    });
    if (readGood) continue;
    from = from ? std::min(*from, c.leaderStart) : c.leaderStart;
  }
  return from;
}

std::optional<double> RecordingDecoder::Impl::MissedFrom() {
  // A leader the followed stream gave up on, unless a block read from it is known.
  const std::optional<double> missed =
      streams_[*followed_]->TakeMissed(kMissedSeconds * options.sampleRate);
  if (!missed || *missed < settledEnd_) return std::nullopt;
  const double slack = kSameLeaderSeconds * options.sampleRate;
  for (const CandidateBlock& c : pending_) {
    if (*missed >= c.leaderStart - slack && *missed <= c.dataStart + slack) return std::nullopt;
  }
  return missed;
}

void RecordingDecoder::Impl::DropFrom(double sample) {
  // Readings that begin where streams read again would be made twice.
  std::erase_if(pending_, [&](const CandidateBlock& c) { return c.leaderStart >= sample; });
}

std::uint64_t RecordingDecoder::Impl::ReadAgainFrom(double leader) {
  // The reduced frame streams read again from, a little before the leader that is to be read,
  // so that their filters have settled, but never inside a block found before it, whose data
  // could pass for a leader to a stream that began in it. What was read of the recording from
  // there on is read anew.
  double from = std::max(0.0, leader - kPrerollSeconds * options.sampleRate);
  from = std::max(from, settledEnd_);
  for (const CandidateBlock& c : pending_) {
    const double end = double(c.block.endSample);
    if (end <= leader) from = std::max(from, end);
  }
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  const std::uint64_t start = std::clamp(static_cast<std::uint64_t>(std::max(0.0, from)) / step,
                                         history_.Begin(), history_.End());
  DropFrom(double(start * step));
  return start;
}

void RecordingDecoder::Impl::Check(double leader) {
  // The followed stream alone reads again at the full rate; the others stay at rest.
  const std::uint64_t start = ReadAgainFrom(leader);
  Start(*followed_, 1, start, setup_);
  mode_ = Mode::Checking;
}

void RecordingDecoder::Impl::Wake(double leader) {
  // Every stream, the followed one too, reads again at the full rate.
  const std::uint64_t start = ReadAgainFrom(leader);
  followed_.reset();
  mode_ = Mode::AllStreams;
  for (std::size_t i = 0; i < streams_.size(); ++i) Start(i, 1, start, setup_);
}

void RecordingDecoder::Impl::Follow(std::size_t index, Polarity polarity) {
  // The followed stream reads on at its own rate, with the polarity that read the block, from
  // the end of that block; what the others had begun to read of later blocks is dropped, as it
  // would not have been made had the input come in other chunks.
  StopAhead();
  followed_ = index;
  mode_ = Mode::Following;
  for (std::size_t i = 0; i < streams_.size(); ++i) streams_[i].reset();
  const std::uint64_t fold = static_cast<std::uint64_t>(followingFold_);
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  std::uint64_t start =
      std::clamp(static_cast<std::uint64_t>(settledEnd_) / step, history_.Begin(), history_.End());
  start = (start + fold - 1) / fold * fold;
  if (start > history_.End()) start -= fold;
  DropFrom(double(start * step));
  StreamSetup setup = setup_;
  setup.normal = polarity == Polarity::Normal;
  setup.inverted = polarity == Polarity::Inverted;
  Start(index, followingFold_, start, setup);
}

std::optional<double> RecordingDecoder::Impl::EarliestOpen() const {
  std::optional<double> open;
  for (const std::optional<CandidateStream>& stream : streams_) {
    if (!stream) continue;
    if (const std::optional<double> at = stream->EarliestOpen(); at && (!open || *at < *open)) {
      open = at;
    }
  }
  return open;
}

bool RecordingDecoder::Impl::LeaderCut(const CandidateBlock& reading) const {
  // A stream that read again may find the leader only where its reading began.
  const std::optional<CandidateStream>& stream = streams_[reading.stream];
  return stream && stream->Since() > 0 &&
         reading.leaderStart <= stream->Since() + kSameLeaderSeconds * options.sampleRate;
}

void RecordingDecoder::Impl::ReadNarrow(std::vector<CandidateBlock>& readings,
                                        const CandidateBlock& best) const {
  const double slack = kSameLeaderSeconds * options.sampleRate;
  double leaderStart = readings.front().leaderStart, leaderEnd = readings.front().dataStart;
  for (const CandidateBlock& c : readings) {
    leaderStart = std::min(leaderStart, c.leaderStart);
    leaderEnd = std::max(leaderEnd, c.dataStart);
  }
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  const double from = std::max(0.0, leaderStart - kPrerollSeconds * options.sampleRate);
  const std::uint64_t start = static_cast<std::uint64_t>(from) / step;
  // The history no longer holds the leader.
  if (start < history_.Begin()) return;
  StreamSetup setup = setup_;
  setup.band = kNarrowBand;
  setup.narrow = true;
  std::vector<CandidateBlock> found;
  CandidateStream stream(setup, best.block.channel, best.stream, 1, start, &found);
  Replay(stream, start);
  stream.Finish(double(history_.End() * step));
  for (CandidateBlock& c : found) {
    if (c.kind == ReadingKind::Block && c.leaderStart <= leaderEnd + slack &&
        leaderStart <= c.dataStart + slack) {
      readings.push_back(std::move(c));
    }
  }
}

ReadAgainSpan RecordingDecoder::Impl::SpanOf(const CandidateBlock& reading) const {
  const std::uint64_t step = static_cast<std::uint64_t>(setup_.step);
  const double from = std::max(0.0, reading.leaderStart - kPrerollSeconds * options.sampleRate);
  const double to = double(reading.block.endSample) + kPrerollSeconds * options.sampleRate;
  return {static_cast<std::uint64_t>(from) / step, static_cast<std::uint64_t>(to) / step};
}

void RecordingDecoder::Impl::ReadFitted(std::vector<CandidateBlock>& readings,
                                        const CandidateBlock& best) const {
  std::vector<CandidateBlock> found = ReadEqualized(history_, setup_, best, SpanOf(best));
  for (CandidateBlock& c : found) readings.push_back(std::move(c));
}

void RecordingDecoder::Impl::ReadCompensated(std::vector<CandidateBlock>& readings,
                                             const CandidateBlock& best) const {
  CompensatedReadings found = decode::ReadCompensated(history_, setup_, best, SpanOf(best),
                                                      CompensatedBands(), kClearFirstRead);
  for (CandidateBlock& c : found.readings) readings.push_back(std::move(c));
}

void RecordingDecoder::Impl::Settle(bool all) {
  const double slack = kSameLeaderSeconds * options.sampleRate;
  // No stream can still be reading a block that begins before open; nothing means none can.
  const std::optional<double> open = all ? std::nullopt : EarliestOpen();
  if (!leaders_.empty()) ReadLeaders(open);
  if (pending_.empty()) return;
  if (open) {
    double first = pending_.front().dataStart;
    for (const CandidateBlock& c : pending_) first = std::min(first, c.dataStart);
    if (first + slack >= *open) return;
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
    if (a.block.polarity != b.block.polarity) return a.block.polarity < b.block.polarity;
    return a.stream < b.stream;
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
    if (open && leaderEnd + slack >= *open) break;
    // A leader still to be read again comes first.
    if (!leaders_.empty() && leaderEnd + slack >= leaders_.front().reading.leaderStart) break;
    std::vector<CandidateBlock> readings(pending_.begin() + done, pending_.begin() + next);
    std::size_t best = 0;
    DecodedBlock block = ChooseReading(readings, &best);
    if (block.status != BlockStatus::Good && mode_ == Mode::AllStreams) {
      ReadNarrow(readings, readings[best]);
      block = ChooseReading(readings, &best);
    }
    if (block.status != BlockStatus::Good && mode_ == Mode::AllStreams) {
      ReadFitted(readings, readings[best]);
      block = ChooseReading(readings, &best);
    }
    if (block.status != BlockStatus::Good && mode_ == Mode::AllStreams) {
      ReadCompensated(readings, readings[best]);
      block = ChooseReading(readings, &best);
    }
    const CandidateBlock& chosen = readings[best];
    if (LeaderCut(chosen)) {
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
    block.index = blocksTaken + blocks.size();
    if (double(block.endSample) >= settledEnd_) settledSpeed_ = block.speedPercent;
    if (!AtTapeSpeed(block.speedPercent)) speeds_.push_back(block.speedPercent);
    std::erase_if(suspects_, [&](const Suspect& s) {
      const bool tape = SpeedsAgree(s.speedPercent, block.speedPercent, kSameSpeed);
      if (tape) unread.Signal(s.stretch);
      return tape;
    });
    settledEnd_ = std::max(settledEnd_, double(block.endSample));
    const bool good = block.status == BlockStatus::Good;
    const std::size_t stream = chosen.stream;
    const Polarity polarity = block.polarity;
    unread.Block(double(block.startSample), double(block.endSample));
    mapSkips_.emplace_back(block.startSample / static_cast<std::uint64_t>(setup_.step),
                           block.endSample / static_cast<std::uint64_t>(setup_.step) + 1);
    blocks.push_back(std::move(block));
    done = next;
    if (good && mode_ != Mode::Following && (streams_.size() > 1 || followingFold_ > 1) &&
        !finished_ && Followable(stream)) {
      pending_.erase(pending_.begin(), pending_.begin() + done);
      done = 0;
      Follow(stream, polarity);
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + done);
}

void RecordingDecoder::Impl::Finish() {
  if (finished_) return;
  // The last frames, which no decision has looked at yet, from every stream.
  if (mode_ == Mode::Resting) Rouse();
  if (followed_) {
    // The last stretch, which no decision has looked at yet, from every stream.
    streams_[*followed_]->Finish(double(frames));
    TakeLeaders();
    Wake(WakeFrom().value_or(LastEnd()));
  }
  for (std::optional<CandidateStream>& stream : streams_) {
    if (stream) stream->Finish(double(frames));
  }
  TakeLeaders();
  finished_ = true;
  Settle(true);
  MapTones(history_.End());
  for (ToneMap& map : toneMaps_) map.Finish();
  TakeTones();
  unread.Finish();
  // Frames short of a whole averaging step are too few to decode, but they were seen.
  frames += partial_.size() / setup_.width;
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
std::vector<DecodedBlock> RecordingDecoder::TakeBlocks() {
  std::vector<DecodedBlock> taken = std::move(impl_->blocks);
  impl_->blocks.clear();
  impl_->blocksTaken += taken.size();
  return taken;
}
std::vector<UnreadStretch> RecordingDecoder::TakeUnread() {
  return impl_->unread.Take();
}
std::uint64_t RecordingDecoder::FramesSeen() const {
  return impl_->frames;
}

}  // namespace decode
