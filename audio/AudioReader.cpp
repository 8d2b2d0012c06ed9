// libsndfile behind one small class. Files are opened here with open() first, so that a path
// that is missing, unreadable or a directory gets the system's own cause; only then does
// libsndfile see the descriptor. Memory goes through its virtual I/O, so the fuzz target and
// the tests exercise the same parsing as real files.
#include "AudioReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Errors.h"
#include "SndfileLibrary.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace audio {
namespace {

// 16-bit words scaled as libsndfile scales them, 1/32768, without its slower loop. The floats
// go past the cache where the processor allows: they are read next by another thread, whose
// cache holds the buffer's last contents, and a store that had to fetch each line from there
// first cost the reading most of its time.
void Scale(const short* words, float* out, std::size_t n) {
  constexpr float kScale = 1.0f / 32768.0f;
  std::size_t i = 0;
#if defined(__SSE2__)
  constexpr std::size_t kAlign = 16;
  for (; i < n && reinterpret_cast<std::uintptr_t>(out + i) % kAlign != 0; ++i) {
    out[i] = float(words[i]) * kScale;
  }
  const __m128 scale = _mm_set1_ps(kScale);
  for (; i + 8 <= n; i += 8) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
    // Each word into the top half of a lane, then shifted down with its sign.
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16);
    _mm_stream_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
    _mm_stream_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
  }
  // The streamed stores are seen by other threads before anything stored after them.
  _mm_sfence();
#endif
  for (; i < n; ++i) out[i] = float(words[i]) * kScale;
}

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 8;

const SndfileLibrary& Library() {
  return Sndfile("Cannot read recordings");
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

std::string ContainerName(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      return "WAV";
    case SF_FORMAT_WAVEX:
      return "WAV (extensible)";
    case SF_FORMAT_RF64:
      return "RF64";
    case SF_FORMAT_W64:
      return "W64";
    case SF_FORMAT_AIFF:
      return "AIFF";
    case SF_FORMAT_FLAC:
      return "FLAC";
    case SF_FORMAT_OGG:
      return "Ogg";
    case SF_FORMAT_CAF:
      return "CAF";
    case SF_FORMAT_AU:
      return "AU";
    case SF_FORMAT_RAW:
      return "raw";
    case SF_FORMAT_MPEG:
      return "MPEG";
    default:
      break;
  }
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_TYPEMASK;
  if (Library().command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
    return info.name;
  }
  return "unknown";
}

std::string EncodingName(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return "PCM 8-bit";
    case SF_FORMAT_PCM_16:
      return "PCM 16-bit";
    case SF_FORMAT_PCM_24:
      return "PCM 24-bit";
    case SF_FORMAT_PCM_32:
      return "PCM 32-bit";
    case SF_FORMAT_FLOAT:
      return "float";
    case SF_FORMAT_DOUBLE:
      return "double";
    case SF_FORMAT_VORBIS:
      return "Vorbis";
    case SF_FORMAT_OPUS:
      return "Opus";
    default:
      break;
  }
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (Library().command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
    return info.name;
  }
  return "unknown";
}

// A recording held in memory, read through libsndfile's virtual I/O.
struct MemorySource {
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;

  static sf_count_t Length(void* self) {
    return static_cast<sf_count_t>(static_cast<MemorySource*>(self)->bytes.size());
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto* source = static_cast<MemorySource*>(self);
    const auto size = static_cast<sf_count_t>(source->bytes.size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = source->position;
    if (whence == SEEK_END) base = size;
    // Out-of-range targets fail, as lseek would, instead of wrapping.
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base)) return -1;
    source->position = base + offset;
    return source->position;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    auto* source = static_cast<MemorySource*>(self);
    const auto size = static_cast<sf_count_t>(source->bytes.size());
    if (count <= 0 || source->position >= size) return 0;
    const sf_count_t n = std::min(count, size - source->position);
    std::memcpy(out, source->bytes.data() + source->position, static_cast<std::size_t>(n));
    source->position += n;
    return n;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* self) { return static_cast<MemorySource*>(self)->position; }
};

}  // namespace

class AudioReader::Impl {
 public:
  Impl(std::string name, std::string pathForErrors)
      : sf_(Library()), name_(std::move(name)), path_(std::move(pathForErrors)) {}
  ~Impl() {
    if (file_ != nullptr) sf_.close(file_);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void OpenPath(const std::string& path) {
    int fd = 0;
    bool owned = false;
    if (path != "-") {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) throw tape::FileError(tape::FileError::Action::Open, path, errno);
      owned = true;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      if (owned) ::close(fd);
      throw tape::FileError(tape::FileError::Action::Open, path, error);
    }
    if (S_ISDIR(st.st_mode)) {
      if (owned) ::close(fd);
      throw tape::FileError(tape::FileError::Action::Open, path, EISDIR);
    }
    if (S_ISREG(st.st_mode)) {
      id_ = tape::FileId{st.st_dev, st.st_ino};
      if (st.st_size == 0) {
        if (owned) ::close(fd);
        NoRecording("The file is empty");
      }
    }
    SF_INFO info{};
    // libsndfile closes the descriptor it was given on every path, failure included.
    file_ = sf_.open_fd(fd, SFM_READ, &info, owned ? SF_TRUE : SF_FALSE);
    if (file_ == nullptr && S_ISFIFO(st.st_mode)) {
      NoRecording(Trimmed(sf_.strerror(nullptr)) +
                  " (from a pipe only WAV, AIFF and other formats read front to back work)");
    }
    Opened(info);
  }

  void OpenMemory(std::span<const std::uint8_t> bytes) {
    memory_.bytes = bytes;
    io_ = SF_VIRTUAL_IO{&MemorySource::Length, &MemorySource::Seek, &MemorySource::Read,
                        &MemorySource::Write, &MemorySource::Tell};
    SF_INFO info{};
    file_ = sf_.open_virtual(&io_, SFM_READ, &info, &memory_);
    Opened(info);
  }

  std::size_t Read(std::span<float> out) {
    const auto channels = static_cast<std::size_t>(format_.channels);
    const auto frames = static_cast<sf_count_t>(out.size() / channels);
    if (frames == 0) return 0;
    sf_count_t got = 0;
    if (shorts_) {
      // 16-bit words scaled as libsndfile scales them, 1/32768, without its slower loop.
      words_.resize(out.size());
      got = sf_.readf_short(file_, words_.data(), frames);
      Scale(words_.data(), out.data(), std::size_t(std::max<sf_count_t>(got, 0)) * channels);
    } else {
      got = sf_.readf_float(file_, out.data(), frames);
    }
    if (got < 0 || (got == 0 && sf_.error(file_) != SF_ERR_NO_ERROR)) {
      throw tape::FileError(tape::FileError::Action::Read, path_, Trimmed(sf_.strerror(file_)));
    }
    return static_cast<std::size_t>(got);
  }

  const AudioFormat& Format() const { return format_; }
  tape::FileId Id() const { return id_; }

 private:
  [[noreturn]] void NoRecording(const std::string& why) const {
    throw tape::Error("Cannot read recording " + name_ + ". " + why);
  }

  void Opened(const SF_INFO& info) {
    if (file_ == nullptr) NoRecording(Trimmed(sf_.strerror(nullptr)));
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
      NoRecording("Its sample rate, " + std::to_string(info.samplerate) +
                  " per second, is outside 8000 to 384000");
    }
    if (info.channels < 1 || info.channels > kMaxChannels) {
      NoRecording("It has " + std::to_string(info.channels) + " channels; 1 to 8 can be read");
    }
    shorts_ = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    format_.container = ContainerName(info.format);
    format_.encoding = EncodingName(info.format);
    format_.sampleRate = info.samplerate;
    format_.channels = info.channels;
    // A pipe announces SF_COUNT_MAX: the length is then unknown.
    format_.frames =
        info.frames > 0 && info.frames < SF_COUNT_MAX ? static_cast<std::uint64_t>(info.frames) : 0;
  }

  const SndfileLibrary& sf_;
  std::string name_;  // quoted absolute path, or "standard input"
  std::string path_;
  SNDFILE* file_ = nullptr;
  AudioFormat format_;
  tape::FileId id_;
  MemorySource memory_;
  SF_VIRTUAL_IO io_{};
  bool shorts_ = false;  // read as 16-bit words
  std::vector<short> words_;
};

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '"').append(text).append(1, '"');
  return quoted;
}

std::string NameOf(const std::string& path) {
  return path == "-" ? std::string("from standard input") : Quoted(tape::AbsolutePath(path));
}

}  // namespace

AudioReader::AudioReader(const std::string& path)
    : impl_(std::make_unique<Impl>(NameOf(path), path == "-" ? "standard input" : path)) {
  impl_->OpenPath(path);
}

AudioReader::AudioReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AudioReader AudioReader::FromMemory(std::span<const std::uint8_t> bytes, const std::string& name) {
  auto impl = std::make_unique<Impl>(Quoted(name), name);
  impl->OpenMemory(bytes);
  return AudioReader(std::move(impl));
}

AudioReader::~AudioReader() = default;
AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;

const AudioFormat& AudioReader::Format() const {
  return impl_->Format();
}

std::size_t AudioReader::Read(std::span<float> out) {
  return impl_->Read(out);
}

tape::FileId AudioReader::Id() const {
  return impl_->Id();
}

}  // namespace audio
