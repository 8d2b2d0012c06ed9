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

void WriteAndClear(FileStream& out, Bytes& bytes) {
  if (bytes.empty()) return;
  out.Write(bytes.data(), bytes.size());
  bytes.clear();
}

// Stages 1 and 2: the source in chunks of kChunkBytes through one buffer, what each chunk
// yields written as it comes.
template <typename Stage>
void RunChunked(const std::string& source, const std::string& destination,
                const FileStream::CreateOptions& options, Stage& stage) {
  // With its own buffer no larger than a chunk, the stream reads straight into the chunk.
  FileStream in = FileStream::OpenRead(source, kChunkBytes);
  FileStream out = CreateDestination(destination, options, in);
  Bytes chunk(kChunkBytes);
  Bytes produced;
  for (;;) {
    const std::size_t got = in.Read(chunk.data(), chunk.size());
    if (got == 0) break;
    stage.Feed(std::span(chunk.data(), got), produced);
    WriteAndClear(out, produced);
  }
  stage.Finish(produced);
  WriteAndClear(out, produced);
  out.Close();
  in.Close();
}

}  // namespace

void WaveToBits(const std::string& source, const std::string& destination, bool inverted,
                const FileStream::CreateOptions& options) {
  Demodulator demodulator(inverted);
  RunChunked(source, destination, options, demodulator);
}

void BitsToBytes(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options) {
  Framer framer;
  RunChunked(source, destination, options, framer);
}

void BytesToTape(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options) {
  FileStream in = FileStream::OpenRead(source);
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

  // Fed in slices so that the blocks need no second buffer the size of the file.
  BlockExtractor extractor;
  Bytes blocks;
  for (std::size_t offset = 0; offset < got; offset += kChunkBytes) {
    extractor.Feed(std::span(data.get() + offset, std::min(kChunkBytes, got - offset)), blocks);
    WriteAndClear(out, blocks);
  }
  extractor.Finish(blocks);
  WriteAndClear(out, blocks);
  out.Close();
  in.Close();
}

}  // namespace tape
