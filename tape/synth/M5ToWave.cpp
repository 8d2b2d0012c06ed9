// "m5 to wave" from file to file: the tape is read a block at a time into a block-sized buffer
// and fed to the synthesiser, whose full buffers go straight to the destination, so memory does
// not grow with either file. The header goes first as zeros and last with the real sizes.
//
// A source that is a regular file is read twice: once to add up the samples, so that a WAVE
// too large for its header is refused before the destination is touched, then to write them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "CasFormat.h"
#include "Errors.h"
#include "FileStream.h"
#include "M5Format.h"
#include "Synthesiser.h"
#include "TapeConvert.h"
#include "WaveHeader.h"
#include "WaveLength.h"

namespace tape {
namespace {

constexpr std::size_t kSourceBuffer = 16384;
// The synthesiser's buffers are the destination's: each full one goes out as one write.
constexpr std::size_t kOutputBuffer = FileStream::kDefaultBuffer;
constexpr std::size_t kSampleBytes = 2;
constexpr const char* kTooLarge =
    "The wave would be larger than the 4 GiB that a WAVE header can describe";

// The source's blocks. A ".cas" header is skipped; the first bytes of any other source were
// read to tell which it is and are handed out again before the rest.
class TapeSource {
 public:
  explicit TapeSource(FileStream& in) : in_(in) {
    end_ = in_.Read(pending_.data(), kCasMagic.size());
    if (StartsAsCas(std::span(pending_.data(), end_))) {
      std::array<std::uint8_t, kCasHeaderSize - kCasMagic.size()> rest;
      in_.Read(rest.data(), rest.size());  // any ten bytes, or fewer in a file cut short
      end_ = 0;
    }
    first_ = in_.Position() - end_;
  }

  // Back to the first block, for a source that can be read again.
  void Rewind() {
    in_.Seek(static_cast<std::int64_t>(first_) - static_cast<std::int64_t>(in_.Position()));
    pos_ = end_ = 0;
  }

  // Reads the next block, or as much of it as the tape still holds; 0 at the end of the tape.
  std::size_t ReadBlock(std::array<std::uint8_t, kMaxBlockSize>& block) {
    const int type = ReadByte();
    if (type < 0) return 0;
    block[0] = static_cast<std::uint8_t>(type);
    const int length = ReadByte();
    if (length < 0) return 1;
    block[1] = static_cast<std::uint8_t>(length);
    const std::size_t rest = BlockSize(block[1]) - 2;
    std::size_t got = 0;
    while (pos_ < end_ && got < rest) block[2 + got++] = pending_[pos_++];
    return 2 + got + in_.Read(block.data() + 2 + got, rest - got);
  }

 private:
  int ReadByte() { return pos_ < end_ ? pending_[pos_++] : in_.ReadByte(); }

  FileStream& in_;
  std::array<std::uint8_t, kCasMagic.size()> pending_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t first_ = 0;
};

// The first pass only adds up: a small share of the time, the writing pass the rest.
constexpr double kCountingShare = 0.1;

bool FitsInWave(TapeSource& tape, std::int32_t sampleRate, bool fixChecksum, const FileStream& in,
                std::uint64_t total, Progress& progress) {
  WaveLength length(sampleRate);
  std::array<std::uint8_t, kMaxBlockSize> block;
  progress.Pass(0, kCountingShare);
  while (const std::size_t size = tape.ReadBlock(block)) {
    length.Block(block.data(), size, fixChecksum);
    if (length.Samples() > kMaxWaveSamples) return false;
    progress.Read(in.Position(), total);
  }
  return true;
}

FileStream OpenSource(const std::string& source, Progress& progress) {
  // Blocks are read a few hundred bytes at a time: a small buffer keeps memory flat.
  if (!progress) return FileStream::OpenRead(source, kSourceBuffer);
  return FileStream::OpenRead(source, kSourceBuffer, [&progress] { progress.Waiting(); });
}

}  // namespace

void M5ToWave(const std::string& source, const std::string& destination, bool fixChecksum,
              std::int32_t sampleRate) {
  M5ToWave(source, destination, fixChecksum, sampleRate, Progress());
}

void M5ToWave(const std::string& source, const std::string& destination, bool fixChecksum,
              std::int32_t sampleRate, Progress progress) {
  CheckSampleRate(sampleRate);

  FileStream in = OpenSource(source, progress);
  TapeSource tape(in);
  // Only a regular file has a length to tell progress against.
  const std::uint64_t total = progress && in.IsRegularFile() ? in.Size() : 0;
  if (in.IsRegularFile()) {
    if (!FitsInWave(tape, sampleRate, fixChecksum, in, total, progress)) {
      throw FileError(FileError::Action::Write, destination, kTooLarge);
    }
    tape.Rewind();
  }
  FileStream::CreateOptions options;
  options.notSameAs = {in.Id()};
  options.bufferSize = kOutputBuffer;
  FileStream out = FileStream::Create(destination, options);

  const WaveHeaderBytes placeholder{};
  out.Write(placeholder.data(), placeholder.size());

  // The first buffer makes up a whole one with the header's place, so that every write after
  // it starts and ends on a page of the file.
  Synthesiser::Options layout;
  layout.bufferSamples = kOutputBuffer / kSampleBytes;
  layout.firstBufferSamples = (kOutputBuffer - kWaveHeaderSize) / kSampleBytes;
  Synthesiser synthesiser(
      sampleRate, [&out](const std::uint8_t* data, std::size_t size) { out.Write(data, size); },
      layout);
  std::array<std::uint8_t, kMaxBlockSize> block;
  if (in.IsRegularFile()) progress.Pass(kCountingShare, 1 - kCountingShare);
  try {
    // A source that cannot be read twice (a pipe) stops here, at the limit.
    while (const std::size_t size = tape.ReadBlock(block)) {
      synthesiser.Block(block.data(), size, fixChecksum);
      progress.Read(in.Position(), total);
    }
  } catch (const WaveTooLarge& e) {
    throw FileError(FileError::Action::Write, destination, e.what());
  }
  synthesiser.Finish();

  // Sizes from what was written: every write is checked, so it is what the file holds.
  const std::uint64_t fileSize = kWaveHeaderSize + kSampleBytes * synthesiser.Samples();
  const WaveHeaderBytes header = WaveHeader(static_cast<std::uint32_t>(sampleRate), fileSize);
  out.Seek(-static_cast<std::int64_t>(out.Position()));
  out.Write(header.data(), header.size());
  out.Close();
  in.Close();
}

}  // namespace tape
