// "m5 to wave" from file to file: the tape is read a block at a time into a block-sized buffer
// and fed to the synthesiser, whose full buffers go straight to the destination, so memory does
// not grow with either file. The header goes first as zeros and last with the real sizes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Errors.h"
#include "FileStream.h"
#include "M5Format.h"
#include "Synthesiser.h"
#include "TapeConvert.h"
#include "WaveHeader.h"

namespace tape {
namespace {

constexpr std::size_t kSourceBuffer = 16384;

// Reads the next block, or as much of it as the tape still holds; 0 at the end of the tape.
std::size_t ReadBlock(FileStream& source, std::array<std::uint8_t, kMaxBlockSize>& block) {
  const int type = source.ReadByte();
  if (type < 0) return 0;
  block[0] = static_cast<std::uint8_t>(type);
  const int length = source.ReadByte();
  if (length < 0) return 1;
  block[1] = static_cast<std::uint8_t>(length);
  const std::size_t rest = BlockSize(block[1]) - 2;
  return 2 + source.Read(block.data() + 2, rest);
}

}  // namespace

void M5ToWave(const std::string& source, const std::string& destination, bool fixChecksum,
              std::int32_t sampleRate) {
  CheckSampleRate(sampleRate);

  // Blocks are read a few hundred bytes at a time: a small buffer keeps memory flat.
  FileStream in = FileStream::OpenRead(source, kSourceBuffer);
  FileStream::CreateOptions options;
  options.notSameAs = {in.Id()};
  FileStream out = FileStream::Create(destination, options);

  const WaveHeaderBytes placeholder{};
  out.Write(placeholder.data(), placeholder.size());

  Synthesiser synthesiser(
      sampleRate, [&out](const std::uint8_t* data, std::size_t size) { out.Write(data, size); });
  std::array<std::uint8_t, kMaxBlockSize> block;
  try {
    while (const std::size_t size = ReadBlock(in, block)) {
      synthesiser.Block(block.data(), size, fixChecksum);
    }
  } catch (const WaveTooLarge& e) {
    throw FileError(FileError::Action::Write, destination, e.what());
  }
  synthesiser.Finish();

  // Sizes from what was written: every write is checked, so it is what the file holds.
  const std::uint64_t fileSize = kWaveHeaderSize + 2 * synthesiser.Samples();
  const WaveHeaderBytes header = WaveHeader(static_cast<std::uint32_t>(sampleRate), fileSize);
  out.Seek(-static_cast<std::int64_t>(out.Position()));
  out.Write(header.data(), header.size());
  out.Close();
  in.Close();
}

}  // namespace tape
