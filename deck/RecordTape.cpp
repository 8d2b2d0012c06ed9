/*
 * Runs one recording as a loop over chunks of input. Each chunk, and the silence put in for lost
 * frames, goes through Take, which gives the same samples to the decoder, the signal watch and the
 * kept recording, then hands on the blocks the decoder has settled. The watch's frame count is the
 * one clock: the limits, the lost stretches and the meter are measured by it. Once the loop ends,
 * the decoder is finished, then the kept recording is closed, and only then is the tape checked
 * and closed.
 */
#include "RecordTape.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <span>

#include "AudioWriter.h"
#include "BlocksFound.h"
#include "EncodeTape.h"
#include "Errors.h"
#include "RecordingDecoder.h"
#include "RecordingStream.h"
#include "TapeContents.h"
#include "TapeFile.h"
#include "TapeName.h"
#include "TapeSignalWatch.h"

namespace deck {
namespace {

// Frames read at once: a few hundredths of a second at the usual rates.
constexpr std::size_t kReadFrames = 2048;
constexpr float kFullScale = 32768.0f;
constexpr const char* kTapeExtension = ".m5";
// A stop that was not asked for: more frames than any recording has.
constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

std::uint64_t FramesOf(double seconds, std::int32_t rate) {
  return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

audio::WrittenContainer ContainerFor(const std::string& path) {
  return convert::RecordingKindForPath(path) == convert::RecordingKind::Flac
             ? audio::WrittenContainer::Flac
             : audio::WrittenContainer::Wave;
}

// One recording's state from its first frame to its end.
class Session {
 public:
  explicit Session(const RecordRequest& request)
      : request_(request),
        format_(request.input->Format()),
        channels_(static_cast<std::size_t>(format_.channels)),
        decoder_(convert::DecoderOptionsFor(Format(), request.inputName, decode::ChannelMode::Auto,
                                            0, decode::PolarityMode::Auto)),
        watch_(format_.rate, format_.channels),
        kind_(convert::TapeKindForPath(request.tape)) {
    outcome_.decoded.recording = Format();
    outcome_.tape = request.tape;
    if (!request.tape.empty())
      tape_.emplace(request.tape, kind_, std::vector<tape::FileId>{}, request.batch);
    if (!request.keep.empty()) {
      keep_.emplace(request.keep, audio::WrittenFormat{ContainerFor(request.keep), format_.rate,
                                                       format_.channels});
    }
  }

  RecordOutcome Run() {
    try {
      Record();
    } catch (const std::exception& failure) {
      // The take itself is worth keeping whatever went wrong with the tape.
      try {
        CloseKeep();
      } catch (const std::exception& alsoFailed) {
        throw tape::Error(std::string(failure.what()) +
                          "; and the recording could not be kept: " + alsoFailed.what());
      }
      throw;
    }
    // Closed before the checks below, so that a recording with no block, or no name for its tape,
    // is still kept when they throw.
    CloseKeep();
    convert::DecodeOutcome& decoded = outcome_.decoded;
    if (decoded.found == 0) {
      throw tape::Error(convert::NoBlockMessage(
          "from the sound device \"" + request_.inputName + "\"", false, decoded.unread));
    }
    // Blocks were found but none was a header with fields, so those in waiting_ are dropped with
    // the session.
    if (!tape_) {
      throw tape::Error("No header block was read to name the tape after; give it a name with -o" +
                        std::string(request_.keep.empty() ? "" : " and decode the kept recording"));
    }
    tape_->Close();
    decoded.warnings = std::move(warnings_);
    return std::move(outcome_);
  }

 private:
  audio::AudioFormat Format() const {
    audio::AudioFormat format;
    format.container = "sound device";
    format.encoding = "PCM 16-bit";
    format.sampleRate = format_.rate;
    format.channels = format_.channels;
    return format;
  }

  void Record() {
    const std::uint64_t limit =
        request_.seconds ? FramesOf(*request_.seconds, format_.rate) : kEndless;
    const std::uint64_t silence =
        request_.silenceSeconds ? FramesOf(*request_.silenceSeconds, format_.rate) : kEndless;
    std::vector<std::int16_t> chunk(kReadFrames * channels_);
    for (;;) {
      if (request_.stopRequested && request_.stopRequested()) {
        outcome_.stop = RecordStop::Asked;
        break;
      }
      // A file device leaves the buffer as it was once its file has ended: silence, not the
      // last chunk again.
      std::fill(chunk.begin(), chunk.end(), 0);
      const device::Captured captured = request_.input->Read(chunk);
      if (captured.lostFrames > 0) Lose(captured.lostFrames);
      std::size_t frames = captured.frames;
      // The inner min keeps the subtraction from wrapping when lost frames have already passed the
      // limit. With a limit of 48000 and 47000 frames taken, a read of 2048 is cut to 1000; with
      // 50000 taken it is cut to none.
      const std::uint64_t left = limit - std::min(limit, watch_.Frames());
      frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, left));
      Take(std::span<const std::int16_t>(chunk.data(), frames * channels_));
      if (watch_.Frames() >= limit) {
        outcome_.stop = RecordStop::Seconds;
        break;
      }
      // The limit is tested first, so a chunk that meets both stops counts as Seconds. SignalEnd
      // never exceeds Frames, so the difference cannot wrap.
      if (outcome_.decoded.found > 0 && watch_.SignalSeen() &&
          watch_.Frames() - watch_.SignalEnd() >= silence) {
        outcome_.stop = RecordStop::Silence;
        break;
      }
    }
    // Finish ends what is still open in the decoder, so Settle must follow it, or the last blocks
    // would miss the tape.
    decoder_.Finish();
    Settle();
    outcome_.decoded.seconds = double(watch_.Frames()) / format_.rate;
  }

  void Take(std::span<const std::int16_t> samples) {
    if (samples.empty()) return;
    floats_.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) floats_[i] = samples[i] / kFullScale;
    decoder_.Feed(floats_);
    watch_.Feed(samples);
    if (keep_) keep_->Write(samples);
    Settle();
    // The meter is told only at the end of a chunk, so its step can run over kMeterSeconds: at
    // 48000 Hz it is due after 4800 frames, and with full chunks of 2048 it comes at 6144.
    sinceLevel_ += samples.size() / channels_;
    if (sinceLevel_ >= FramesOf(kMeterSeconds, format_.rate)) {
      sinceLevel_ = 0;
      if (request_.level) {
        // Signal counts only if a window holding it closed after the last report; SignalSeen alone
        // would stay true for good.
        const bool signal = watch_.SignalSeen() && watch_.SignalEnd() > levelFrom_;
        levelFrom_ = watch_.Frames();
        request_.level({watch_.TakePeaksDbfs(), signal, double(watch_.Frames()) / format_.rate,
                        outcome_.decoded.found});
      }
    }
  }

  // The frames an overrun lost, as silence in their place.
  void Lose(std::uint64_t frames) {
    // The stretch is measured before the silence is fed, since feeding moves watch_.Frames() on.
    LostStretch stretch;
    stretch.startFrame = watch_.Frames();
    stretch.endFrame = stretch.startFrame + frames;
    stretch.startSeconds = double(stretch.startFrame) / format_.rate;
    stretch.endSeconds = double(stretch.endFrame) / format_.rate;
    outcome_.lost.push_back(stretch);
    if (request_.lost) request_.lost(stretch);
    const std::vector<std::int16_t> quiet(kReadFrames * channels_, 0);
    for (std::uint64_t left = frames; left > 0;) {
      const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadFrames));
      Take(std::span<const std::int16_t>(quiet.data(), now * channels_));
      left -= now;
    }
  }

  void Settle() {
    // outcome_ keeps the blocks without their bytes, so Settled must write or copy them now.
    convert::TakeSettled(decoder_, outcome_.decoded, convert::KeepBlocks::AllButBytes,
                         [this](const decode::DecodedBlock& block) { Settled(block); });
  }

  void Settled(const decode::DecodedBlock& block) {
    // Only the first header with fields names the tape, as tape_ is set from then on. The name is
    // told before tape_ is made, so a refusal by throwing leaves no tape under it. The waiting
    // blocks are written ahead of this header to keep the tape's order.
    if (!tape_ && block.header) {
      const std::string name = convert::FileNameOf(block.header->name) + kTapeExtension;
      if (request_.named) request_.named(name);
      outcome_.tape = name;
      kind_ = convert::TapeKindForPath(name);
      tape_.emplace(name, kind_, std::vector<tape::FileId>{}, request_.batch);
      for (const std::vector<std::uint8_t>& bytes : waiting_) tape_->Write(bytes);
      waiting_.clear();
    }
    if (convert::InTape(block, kind_, false, warnings_)) {
      if (tape_) {
        tape_->Write(block.bytes);
      } else {
        waiting_.push_back(block.bytes);
      }
    }
    if (request_.settled) request_.settled(block);
  }

  void CloseKeep() {
    if (!keep_) return;
    audio::AudioWriter keep = std::move(*keep_);
    keep_.reset();
    keep.Close();
  }

  const RecordRequest& request_;
  // format_ must stay declared before channels_, decoder_ and watch_: members are made in this
  // order, and their initialisers read it, the decoder's through Format().
  device::SoundFormat format_;
  std::size_t channels_;
  decode::RecordingDecoder decoder_;
  TapeSignalWatch watch_;
  convert::TapeKind kind_;
  std::optional<convert::TapeWriter> tape_;
  std::optional<audio::AudioWriter> keep_;
  std::vector<std::vector<std::uint8_t>> waiting_;  // blocks before the tape has its name
  std::vector<std::string> warnings_;
  std::vector<float> floats_;
  std::uint64_t sinceLevel_ = 0;
  std::uint64_t levelFrom_ = 0;
  RecordOutcome outcome_;
};

}  // namespace

RecordOutcome RecordTape(const RecordRequest& request) {
  return Session(request).Run();
}

}  // namespace deck
