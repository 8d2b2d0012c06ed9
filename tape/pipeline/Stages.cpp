#include "Stages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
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

// Stages 1 and 2: the source in chunks of kChunkBytes through one buffer, what each chunk
// yields written as it comes.
template <typename Stage>
void RunChunked(const std::string& source, const std::string& destination,
                const FileStream::CreateOptions& options, Stage& stage, Progress& progress) {
  // With its own buffer no larger than a chunk, the stream reads straight into the chunk.
  FileStream in = OpenSource(source, kChunkBytes, progress);
  FileStream out = CreateDestination(destination, options, in);
  const std::uint64_t total = LengthForProgress(in, progress);
  Bytes chunk(kChunkBytes);
  Bytes produced;
  for (;;) {
    const std::size_t got = in.Read(chunk.data(), chunk.size());
    if (got == 0) break;
    stage.Feed(std::span(chunk.data(), got), produced);
    WriteAndClear(out, produced);
    progress.Read(in.Position(), total);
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

void BytesToTape(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options) {
  Progress none;
  BytesToTape(source, destination, options, none);
}

void BytesToTape(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options, Progress& progress) {
  FileStream in = OpenSource(source, FileStream::kDefaultBuffer, progress);
  // Beside the whole byte file, only a chunk's worth of buffers: the blocks of each slice go
  // out as they come.
  FileStream::CreateOptions small = options;
  small.bufferSize = kChunkBytes;
  FileStream out = CreateDestination(destination, small, in);

  const std::uint64_t size = in.Size();
  std::unique_ptr<std::uint8_t[]> data;
  if (static_cast<std::size_t>(size) == size) {
    data.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
  }
  if (!data) throw Error("Out of memory");
  // A file that shrank since its size was taken ends where the read ends.
  const std::size_t got = in.Read(data.get(), static_cast<std::size_t>(size));
  progress.Read(0, got);

  // Fed in slices so that the blocks need no second buffer the size of the file.
  BlockExtractor extractor;
  Bytes blocks;
  for (std::size_t offset = 0; offset < got; offset += kChunkBytes) {
    const std::size_t slice = std::min(kChunkBytes, got - offset);
    extractor.Feed(std::span(data.get() + offset, slice), blocks);
    WriteAndClear(out, blocks);
    progress.Read(offset + slice, got);
  }
  extractor.Finish(blocks);
  WriteAndClear(out, blocks);
  out.Close();
  in.Close();
}

}  // namespace tape
