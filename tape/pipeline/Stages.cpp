#include "Stages.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "BlockExtractor.h"
#include "Demodulator.h"
#include "Framer.h"
#include "Signal.h"

namespace tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

FileStream CreateDestination(const std::string& path, FileStream::CreateOptions options,
                             const FileStream& source) {
  options.notSameAs.push_back(source.Id());
  return FileStream::Create(path, options);
}

FileStream OpenSource(const std::string& source, std::size_t bufferSize, Progress& progress) {
  if (!progress) return FileStream::OpenRead(source, bufferSize);
  return FileStream::OpenRead(source, bufferSize, [&progress] { progress.Waiting(); });
}

// Only a regular file has a length to tell progress against.
std::uint64_t LengthForProgress(FileStream& in, const Progress& progress) {
  return progress && in.IsRegularFile() ? in.Size() : 0;
}

void WriteAndClear(FileStream& out, Bytes& bytes) {
  if (bytes.empty()) return;
  out.Write(bytes.data(), bytes.size());
  bytes.clear();
}

// The byte file's memory: its whole size, taken at once and zero-filled, so that a file larger
// than the process may hold fails with "Out of memory" before a byte of it is read. Slices are
// read into their places; a slice once scanned is never looked at again, so its pages go back
// to the system and the memory in use stays at a slice whatever the file's size.
class ByteFileMemory {
 public:
  explicit ByteFileMemory(std::uint64_t size) {
    if (size == 0) return;
    if (static_cast<std::size_t>(size) != size) throw Error("Out of memory");
    void* const data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw Error("Out of memory");
    data_ = static_cast<std::uint8_t*>(data);
    size_ = static_cast<std::size_t>(size);
  }
  ByteFileMemory(const ByteFileMemory&) = delete;
  ByteFileMemory& operator=(const ByteFileMemory&) = delete;
  ~ByteFileMemory() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }

  std::size_t Size() const { return size_; }
  std::uint8_t* At(std::size_t offset) { return data_ + offset; }

  // Hands back the pages of a scanned stretch that starts and ends on a multiple of kReadBytes,
  // which is a page boundary too. Only memory use rides on it, so a refusal changes nothing else.
  void Release(std::size_t offset, std::size_t size) {
#if defined(MADV_DONTNEED) && !defined(__EMSCRIPTEN__)
    [[maybe_unused]] const int released = ::madvise(data_ + offset, size, MADV_DONTNEED);
#else
    (void)offset;
    (void)size;
#endif
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A chunk that starts a page: the system's copy of file pages into memory that starts just
// past a page (where a large allocation lands) runs at a fraction of its speed on some
// processors.
constexpr std::size_t kPageBytes = 4096;
struct ReadBuffer {
  alignas(kPageBytes) std::array<std::uint8_t, kReadBytes> bytes;
};

// Stages 1 and 2: the source in chunks of kChunkBytes through one buffer, what each chunk
// yields written as it comes.
template <typename Stage>
void RunChunked(const std::string& source, const std::string& destination,
                const FileStream::CreateOptions& options, Stage& stage, Progress& progress) {
  // With its own buffer no larger than a read, the stream reads straight into the buffer.
  FileStream in = OpenSource(source, kReadBytes, progress);
  FileStream out = CreateDestination(destination, options, in);
  const std::uint64_t total = LengthForProgress(in, progress);
  // Not cleared: every byte handed on is read into it first.
  const std::unique_ptr<ReadBuffer> buffer(new ReadBuffer);
  Bytes produced;
  for (;;) {
    const std::uint64_t start = in.Position();
    const std::size_t got = in.Read(buffer->bytes.data(), buffer->bytes.size());
    if (got == 0) break;
    for (std::size_t offset = 0; offset < got; offset += kChunkBytes) {
      const std::size_t chunk = std::min(kChunkBytes, got - offset);
      stage.Feed(std::span(buffer->bytes.data() + offset, chunk), produced);
      WriteAndClear(out, produced);
      progress.Read(start + offset + chunk, total);
    }
  }
  stage.Finish(produced);
  WriteAndClear(out, produced);
  out.Close();
  in.Close();
}

}  // namespace

void WaveToBits(const std::string& source, const std::string& destination, bool inverted,
                const FileStream::CreateOptions& options) {
  Progress none;
  WaveToBits(source, destination, inverted, options, none);
}

void WaveToBits(const std::string& source, const std::string& destination, bool inverted,
                const FileStream::CreateOptions& options, Progress& progress) {
  Demodulator demodulator(inverted);
  RunChunked(source, destination, options, demodulator, progress);
}

void BitsToBytes(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options) {
  Progress none;
  BitsToBytes(source, destination, options, none);
}

void BitsToBytes(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options, Progress& progress) {
  Framer framer;
  RunChunked(source, destination, options, framer, progress);
}

std::uint64_t BytesToTape(const std::string& source, const std::string& destination,
                          const FileStream::CreateOptions& options) {
  Progress none;
  return BytesToTape(source, destination, options, none);
}

std::uint64_t BytesToTape(const std::string& source, const std::string& destination,
                          const FileStream::CreateOptions& options, Progress& progress) {
  // The stream's buffer no larger than a read, so that reads go straight into place.
  FileStream in = OpenSource(source, kReadBytes, progress);
  // Beside the byte file's memory, only a chunk's worth of buffers: the blocks of each slice
  // go out as they come.
  FileStream::CreateOptions small = options;
  small.bufferSize = kChunkBytes;
  FileStream out = CreateDestination(destination, small, in);

  ByteFileMemory data(in.Size());
  // Read a stretch at a time and scanned in slices, so that the blocks need no second buffer
  // the size of the file and each stretch's pages can be handed back once scanned. A file that
  // shrank since its size was taken ends where the read ends.
  BlockExtractor extractor;
  Bytes blocks;
  std::uint64_t written = 0;
  for (std::size_t start = 0; start < data.Size();) {
    const std::size_t want = std::min(kReadBytes, data.Size() - start);
    const std::size_t got = in.Read(data.At(start), want);
    for (std::size_t offset = start; offset < start + got; offset += kChunkBytes) {
      const std::size_t slice = std::min(kChunkBytes, start + got - offset);
      extractor.Feed(std::span(data.At(offset), slice), blocks);
      written += blocks.size();
      WriteAndClear(out, blocks);
      progress.Read(offset + slice, data.Size());
    }
    if (got == kReadBytes) data.Release(start, got);
    start += got;
    if (got < want) break;
  }
  extractor.Finish(blocks);
  written += blocks.size();
  WriteAndClear(out, blocks);
  out.Close();
  in.Close();
  return written;
}

}  // namespace tape
