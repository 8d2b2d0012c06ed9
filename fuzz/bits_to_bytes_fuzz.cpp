// Stage 2 of "wave to m5", the byte framer, on any bit file.
//
// Properties: the bytes are those of a plain bit-by-bit reading of the rule (a 1 then a 0 opens
// a frame, eight data bits follow least significant first, the previous bit carried through
// the data bits too, an unfinished frame dropped); feeding the bits in chunks of any sizes
// changes nothing; the file stage writes the same byte file.
#include <cstdint>
#include <string>

#include "Framer.h"
#include "FuzzSupport.h"
#include "PlainStages.h"
#include "StageFeeding.h"
#include "Stages.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bitFile(data, data + size);
  const Bytes whole = testing_support::FeedWhole(tape::Framer(), bitFile);
  Check(whole == testing_support::PlainFrames(bitFile),
        "the bytes follow the framing rule bit by bit");
  fuzz::Chunks chunks(bitFile, 64);
  Check(testing_support::FeedInPieces(tape::Framer(), bitFile, chunks) == whole,
        "chunk boundaries change nothing");

  const std::string source = fuzz::ScratchDir() + "/bits";
  const std::string destination = fuzz::ScratchDir() + "/bytes";
  testing_support::WriteFile(source, bitFile);
  tape::BitsToBytes(source, destination);
  Check(testing_support::ReadFile(destination) == whole,
        "the file stage writes the same byte file");
  return 0;
}
