// libsndfile's encoder is C: it reaches the file only through the callbacks below, which turn
// the stream's exceptions into error returns and keep the first one, rethrown once libsndfile
// has returned, so the user sees the file's own message ("Cannot write file ...").
#include "AudioWriter.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "Errors.h"
#include "FileStream.h"
#include "SndfileLibrary.h"

namespace audio {

// libsndfile gets this object's address as its user data and hands it back to the callbacks, so an
// Impl must stay where it was built. AudioWriter holds it by pointer and can still be moved.
class AudioWriter::Impl {
 public:
  Impl(const std::string& path, const WrittenFormat& format,
       const tape::FileStream::CreateOptions& options)
      : sf_(Sndfile("Cannot write recordings")),
        path_(path),
        stream_(tape::FileStream::Create(path, options)) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = (format.container == WrittenContainer::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) |
                  SF_FORMAT_PCM_16;
    io_.get_filelen = &Impl::Length;
    io_.seek = &Impl::SeekTo;
    io_.read = &Impl::ReadSome;
    io_.write = &Impl::WriteSome;
    io_.tell = &Impl::Tell;
    file_ = sf_.open_virtual(&io_, SFM_WRITE, &info, this);
    // A failed open leaves no handle to ask, so the cause is read with a null one. Throwing here
    // skips ~Impl, which would have nothing to close.
    if (!file_) Fail(sf_.strerror(nullptr));
  }

  // When Close was not called, libsndfile still writes its remaining output here, while stream_ is
  // alive, since members are destroyed after this body. An error caught on the way is dropped.
  ~Impl() {
    if (file_) sf_.close(file_);
  }

  void Write(std::span<const std::int16_t> samples) {
    // sf_write_short counts samples, not frames, and may take fewer than offered: if 600 of 1000
    // are taken, the next round offers 400. Empty input writes nothing.
    while (!samples.empty()) {
      const sf_count_t put =
          sf_.write_short(file_, samples.data(), static_cast<sf_count_t>(samples.size()));
      if (put <= 0) Fail(sf_.strerror(file_));
      samples = samples.subspan(static_cast<std::size_t>(put));
    }
  }

  void Close() {
    // Cleared first, so ~Impl cannot close the handle a second time when a check below throws.
    SNDFILE* file = std::exchange(file_, nullptr);
    const int result = sf_.close(file);
    // sf_close can itself write and seek through the callbacks, so failure_ is examined only after
    // it, and stream_ has to stay open until then.
    if (failure_) std::rethrow_exception(failure_);
    if (result != 0) Fail(sf_.error_number(result));
    stream_.Close();
  }

 private:
  [[noreturn]] void Fail(const char* cause) {
    if (failure_) std::rethrow_exception(failure_);
    throw tape::FileError(tape::FileError::Action::Write, path_, cause ? cause : "");
  }

  static Impl& Of(void* user) { return *static_cast<Impl*>(user); }

  // Runs an operation on the stream; a failure is kept and reported to libsndfile as -1.
  template <typename Operation>
  sf_count_t Guard(Operation operation) {
    // After one failure the stream is not touched again, so failure_ is never overwritten by a
    // later exception.
    if (failure_) return -1;
    try {
      return operation();
    } catch (...) {
      failure_ = std::current_exception();
      return -1;
    }
  }

  static sf_count_t Length(void* user) {
    Impl& self = Of(user);
    return self.Guard([&] { return static_cast<sf_count_t>(self.stream_.Size()); });
  }

  static sf_count_t SeekTo(sf_count_t offset, int whence, void* user) {
    Impl& self = Of(user);
    return self.Guard([&] {
      sf_count_t base = 0;
      if (whence == SEEK_CUR) base = static_cast<sf_count_t>(self.stream_.Position());
      if (whence == SEEK_END) base = static_cast<sf_count_t>(self.stream_.Size());
      const sf_count_t target = base + offset;
      // stream_ seeks by a distance from its position, so the absolute target is converted. At
      // position 100 of 500 bytes, offset -20 from SEEK_END gives target 480 and a move of 380.
      // SEEK_SET leaves base at 0.
      self.stream_.Seek(target - static_cast<sf_count_t>(self.stream_.Position()));
      return target;
    });
  }

  static sf_count_t ReadSome(void* data, sf_count_t count, void* user) {
    Impl& self = Of(user);
    const sf_count_t got = self.Guard([&] {
      return static_cast<sf_count_t>(self.stream_.Read(data, static_cast<std::size_t>(count)));
    });
    // This callback returns a byte count, so Guard's -1 becomes 0 bytes read.
    return got < 0 ? 0 : got;
  }

  static sf_count_t WriteSome(const void* data, sf_count_t count, void* user) {
    Impl& self = Of(user);
    const sf_count_t put = self.Guard([&] {
      self.stream_.Write(data, static_cast<std::size_t>(count));
      return count;
    });
    return put < 0 ? 0 : put;
  }

  static sf_count_t Tell(void* user) {
    Impl& self = Of(user);
    return self.Guard([&] { return static_cast<sf_count_t>(self.stream_.Position()); });
  }

  const SndfileLibrary& sf_;
  std::string path_;
  // Declared after sf_, so a library that cannot be loaded throws before the file is created.
  tape::FileStream stream_;
  SF_VIRTUAL_IO io_{};
  SNDFILE* file_ = nullptr;
  std::exception_ptr failure_;
};

AudioWriter::AudioWriter(const std::string& path, std::int32_t sampleRate,
                         const tape::FileStream::CreateOptions& options)
    : AudioWriter(path, WrittenFormat{WrittenContainer::Flac, sampleRate, 1}, options) {}

AudioWriter::AudioWriter(const std::string& path, const WrittenFormat& format,
                         const tape::FileStream::CreateOptions& options) {
  const bool flac = format.container == WrittenContainer::Flac;
  // Both checks come before Impl is built, so a refused format creates no file. A rate of 700000
  // is refused for FLAC but passes for WAVE.
  if (flac && (format.sampleRate < kFlacMinRate || format.sampleRate > kFlacMaxRate)) {
    throw tape::Error("The sample rate " + std::to_string(format.sampleRate) + " is outside " +
                      std::to_string(kFlacMinRate) + " to " + std::to_string(kFlacMaxRate) +
                      ", the rates FLAC can hold");
  }
  if (format.sampleRate <= 0 || format.channels <= 0) {
    throw tape::Error("A recording needs a sample rate and a channel");
  }
  impl_ = std::make_unique<Impl>(path, format, options);
}

// Defaulted here, where Impl is a complete type, as unique_ptr needs to delete it.
AudioWriter::~AudioWriter() = default;
AudioWriter::AudioWriter(AudioWriter&&) noexcept = default;
AudioWriter& AudioWriter::operator=(AudioWriter&&) noexcept = default;

void AudioWriter::Write(std::span<const std::int16_t> samples) {
  impl_->Write(samples);
}

void AudioWriter::Close() {
  impl_->Close();
}

}  // namespace audio
