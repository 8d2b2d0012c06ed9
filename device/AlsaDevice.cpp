// One ALSA handle per device, set up with snd_pcm_set_params. A device's own rate is taken from
// the range its hardware parameters allow. An overrun is recovered from where it happened, and
// its length estimated from the clock, so that the recording can keep its time line.
#include "AlsaDevice.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>

#include "AlsaLibrary.h"
#include "Errors.h"

namespace device {
namespace {

// Tried in order when the device leaves the rate open: what sound cards and PipeWire run at.
constexpr std::int32_t kPreferredRates[] = {48000, 44100};
constexpr int kPreferredCaptureChannels = 2;
constexpr int kPlaybackChannels = 1;
// The device's buffer. A long one for the input, so that a busy machine does not lose samples;
// a shorter one for the output, so that a stop is heard soon and the progress line is near.
constexpr unsigned kCaptureLatencyMicroseconds = 500000;
constexpr unsigned kPlaybackLatencyMicroseconds = 200000;
// Let ALSA's plug layer convert a rate the hardware lacks, where the device is one.
constexpr int kSoftResample = 1;

enum class Direction { Capture, Playback };

const char* Purpose(Direction direction) {
  return direction == Direction::Capture ? "recording" : "playing";
}

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

std::string Cause(const AlsaLibrary& alsa, int error) {
  // An unknown name comes back as "No such file or directory", which says nothing of devices.
  if (error == -ENOENT) return "There is no such device (arecord -L and aplay -L list them)";
  return alsa.strerror(error);
}

class Handle {
 public:
  Handle(const AlsaLibrary& alsa, const std::string& name, Direction direction) : alsa_(alsa) {
    const snd_pcm_stream_t stream =
        direction == Direction::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    const int opened = alsa.pcm_open(&pcm_, name.c_str(), stream, 0);
    if (opened < 0) {
      pcm_ = nullptr;
      throw tape::Error("Cannot open the sound device " + Quoted(name) + " for " +
                        Purpose(direction) + ". " + Cause(alsa, opened));
    }
  }
  ~Handle() {
    if (pcm_ != nullptr) alsa_.pcm_close(pcm_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  snd_pcm_t* get() const { return pcm_; }

 private:
  const AlsaLibrary& alsa_;
  snd_pcm_t* pcm_ = nullptr;
};

// What the device's hardware parameters allow.
struct Ranges {
  unsigned lowestRate = 0;
  unsigned highestRate = 0;
  unsigned fewestChannels = 0;
  unsigned mostChannels = 0;
};

Ranges RangesOf(const AlsaLibrary& alsa, snd_pcm_t* pcm, const std::string& name,
                Direction direction) {
  snd_pcm_hw_params_t* params = nullptr;
  int result = alsa.pcm_hw_params_malloc(&params);
  Ranges ranges;
  if (result >= 0) {
    result = alsa.pcm_hw_params_any(pcm, params);
    int dir = 0;
    if (result >= 0) result = alsa.pcm_hw_params_get_rate_min(params, &ranges.lowestRate, &dir);
    if (result >= 0) result = alsa.pcm_hw_params_get_rate_max(params, &ranges.highestRate, &dir);
    if (result >= 0) result = alsa.pcm_hw_params_get_channels_min(params, &ranges.fewestChannels);
    if (result >= 0) result = alsa.pcm_hw_params_get_channels_max(params, &ranges.mostChannels);
    alsa.pcm_hw_params_free(params);
  }
  if (result < 0) {
    throw tape::Error("Cannot set up the sound device " + Quoted(name) + " for " +
                      Purpose(direction) + ". " + Cause(alsa, result));
  }
  return ranges;
}

std::int32_t OwnRate(const Ranges& ranges) {
  for (const std::int32_t rate : kPreferredRates) {
    if (static_cast<unsigned>(rate) >= ranges.lowestRate &&
        static_cast<unsigned>(rate) <= ranges.highestRate) {
      return rate;
    }
  }
  return static_cast<std::int32_t>(ranges.highestRate < static_cast<unsigned>(kPreferredRates[1])
                                       ? ranges.highestRate
                                       : ranges.lowestRate);
}

int OwnChannels(const Ranges& ranges, int preferred) {
  const auto wanted = static_cast<unsigned>(preferred);
  if (wanted >= ranges.fewestChannels && wanted <= ranges.mostChannels) return preferred;
  return static_cast<int>(ranges.fewestChannels);
}

// The device opened and set up as asked, or as it prefers where nothing was asked.
struct Opened {
  std::unique_ptr<Handle> handle;
  SoundFormat format;
};

Opened Open(const DeviceRequest& request, Direction direction, int preferredChannels,
            unsigned latency) {
  const AlsaLibrary& alsa = Alsa(direction == Direction::Capture ? "Cannot record" : "Cannot play");
  Opened opened;
  opened.handle = std::make_unique<Handle>(alsa, request.name, direction);
  snd_pcm_t* pcm = opened.handle->get();
  if (!request.rate || !request.channels) {
    const Ranges ranges = RangesOf(alsa, pcm, request.name, direction);
    opened.format.rate = request.rate.value_or(OwnRate(ranges));
    opened.format.channels = request.channels.value_or(OwnChannels(ranges, preferredChannels));
  } else {
    opened.format = {*request.rate, *request.channels};
  }
  const int set =
      alsa.pcm_set_params(pcm, kAlsaFormatS16Native, SND_PCM_ACCESS_RW_INTERLEAVED,
                          static_cast<unsigned>(opened.format.channels),
                          static_cast<unsigned>(opened.format.rate), kSoftResample, latency);
  if (set < 0) {
    throw tape::Error("Cannot set up the sound device " + Quoted(request.name) + " for " +
                      Purpose(direction) + " at " + std::to_string(opened.format.rate) + " Hz, " +
                      std::to_string(opened.format.channels) +
                      (opened.format.channels == 1 ? " channel" : " channels") + ", 16 bits. " +
                      Cause(alsa, set));
  }
  return opened;
}

class AlsaCapture : public SoundInput {
 public:
  AlsaCapture(std::string name, Opened opened)
      : alsa_(Alsa("Cannot record")),
        name_(std::move(name)),
        handle_(std::move(opened.handle)),
        format_(opened.format),
        lastRead_(Clock::now()) {}

  SoundFormat Format() const override { return format_; }

  Captured Read(std::span<std::int16_t> out) override {
    const auto channels = static_cast<std::size_t>(format_.channels);
    Captured captured;
    for (;;) {
      const long got = alsa_.pcm_readi(handle_->get(), out.data(), out.size() / channels);
      if (got >= 0) {
        captured.frames = static_cast<std::size_t>(got);
        lastRead_ = Clock::now();
        return captured;
      }
      if (got == -EINTR || got == -EAGAIN) return captured;
      if (got != -EPIPE && got != -ESTRPIPE) Fail(static_cast<int>(got));
      // Overran, or suspended: what came meanwhile is gone. Started again, it goes on from now.
      const std::chrono::duration<double> gone = Clock::now() - lastRead_;
      captured.lostFrames += std::max<std::uint64_t>(
          1, static_cast<std::uint64_t>(std::llround(gone.count() * format_.rate)));
      const int prepared = alsa_.pcm_prepare(handle_->get());
      if (prepared < 0) Fail(prepared);
      lastRead_ = Clock::now();
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  [[noreturn]] void Fail(int error) {
    throw tape::Error("Cannot read from the sound device " + Quoted(name_) + ". " +
                      Cause(alsa_, error));
  }

  const AlsaLibrary& alsa_;
  std::string name_;
  std::unique_ptr<Handle> handle_;
  SoundFormat format_;
  Clock::time_point lastRead_;
};

class AlsaPlayback : public SoundOutput {
 public:
  AlsaPlayback(std::string name, Opened opened)
      : alsa_(Alsa("Cannot play")),
        name_(std::move(name)),
        handle_(std::move(opened.handle)),
        format_(opened.format) {}

  SoundFormat Format() const override { return format_; }

  std::size_t Write(std::span<const std::int16_t> samples) override {
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::size_t done = 0;
    while (done < samples.size()) {
      const long put = alsa_.pcm_writei(handle_->get(), samples.data() + done,
                                        (samples.size() - done) / channels);
      if (put >= 0) {
        done += static_cast<std::size_t>(put) * channels;
        continue;
      }
      if (put == -EINTR || put == -EAGAIN) break;
      // An underrun (the machine was slow to hand samples on) is a click, not a failure.
      if (put != -EPIPE && put != -ESTRPIPE) Fail(static_cast<int>(put));
      const int prepared = alsa_.pcm_prepare(handle_->get());
      if (prepared < 0) Fail(prepared);
    }
    return done;
  }

  void Finish() override {
    const int drained = alsa_.pcm_drain(handle_->get());
    if (drained < 0 && drained != -EINTR) Fail(drained);
  }

  void Stop() override { alsa_.pcm_drop(handle_->get()); }

 private:
  [[noreturn]] void Fail(int error) {
    throw tape::Error("Cannot play on the sound device " + Quoted(name_) + ". " +
                      Cause(alsa_, error));
  }

  const AlsaLibrary& alsa_;
  std::string name_;
  std::unique_ptr<Handle> handle_;
  SoundFormat format_;
};

}  // namespace

std::unique_ptr<SoundInput> OpenCapture(const DeviceRequest& request) {
  Opened opened =
      Open(request, Direction::Capture, kPreferredCaptureChannels, kCaptureLatencyMicroseconds);
  return std::make_unique<AlsaCapture>(request.name, std::move(opened));
}

std::unique_ptr<SoundOutput> OpenPlayback(const DeviceRequest& request) {
  Opened opened =
      Open(request, Direction::Playback, kPlaybackChannels, kPlaybackLatencyMicroseconds);
  return std::make_unique<AlsaPlayback>(request.name, std::move(opened));
}

}  // namespace device
