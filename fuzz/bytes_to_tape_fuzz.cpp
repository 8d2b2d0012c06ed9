// Stage 3 of "wave to m5", the block extractor, on any byte file.
//
// Properties: the ".m5" file is a sequence of blocks of the layout, each an "H" or "D", a
// length byte L and then L data bytes (256 for 0) and a checksum, every one complete except
// perhaps the last, which is then cut short by the end of the input; the blocks are copies of
// the input's bytes, in order, without overlap, and the bytes passed over between them hold no
// "H" or "D"; feeding the bytes in chunks of any sizes changes nothing; the file stage writes
// the same ".m5" file.
#include <algorithm>
#include <cstdint>
#include <string>

#include "BlockExtractor.h"
#include "FuzzSupport.h"
#include "M5Format.h"
#include "StageFeeding.h"
#include "Stages.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

bool IsType(std::uint8_t byte) {
  return byte == 'H' || byte == 'D';
}

void CheckBlocksOf(const Bytes& tape, const Bytes& byteFile) {
  std::size_t in = 0;  // where the scan of the byte file stands
  for (std::size_t at = 0; at < tape.size();) {
    Check(IsType(tape[at]), "every block starts with H or D");
    // A lone type byte lacks at least its length byte and its checksum.
    const std::size_t whole = at + 1 < tape.size() ? tape::BlockSize(tape[at + 1]) : 2;
    const std::size_t size = std::min(whole, tape.size() - at);
    // Passed over: everything up to the first H or D.
    const std::size_t from = static_cast<std::size_t>(
        std::find_if(byteFile.begin() + in, byteFile.end(), IsType) - byteFile.begin());
    Check(from + size <= byteFile.size() &&
              std::equal(tape.begin() + at, tape.begin() + at + size, byteFile.begin() + from),
          "every block is a copy of the input's bytes from its next H or D");
    in = from + size;
    if (size < whole) Check(in == byteFile.size(), "only a block at the end is cut short");
    at += size;
  }
  Check(std::none_of(byteFile.begin() + in, byteFile.end(), IsType),
        "no H or D is passed over after the last block");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes byteFile(data, data + size);
  const Bytes whole = testing_support::FeedWhole(tape::BlockExtractor(), byteFile);
  CheckBlocksOf(whole, byteFile);
  fuzz::Chunks chunks(byteFile, 300);
  Check(testing_support::FeedInPieces(tape::BlockExtractor(), byteFile, chunks) == whole,
        "chunk boundaries change nothing");

  const std::string source = fuzz::ScratchDir() + "/bytes";
  const std::string destination = fuzz::ScratchDir() + "/out.m5";
  testing_support::WriteFile(source, byteFile);
  tape::BytesToTape(source, destination);
  Check(testing_support::ReadFile(destination) == whole, "the file stage writes the same .m5 file");
  return 0;
}
