// Stage 2 of "wave to m5", the byte framer, on any bit file.
//
// Properties: the bytes are those of a plain bit-by-bit reading of the rule (a 1 then a 0 opens
// a frame, eight data bits follow least significant first, the previous bit carried through
// the data bits too, an unfinished frame dropped); feeding the bits in chunks of any sizes
// changes nothing; the file stage writes the same byte file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Framer.h"
#include "Stages.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

Bytes PlainFraming(const Bytes& bitFile) {
  std::vector<int> bits;
  for (const std::uint8_t byte : bitFile) {
    for (int k = 7; k >= 0; --k) bits.push_back((byte >> k) & 1);
  }
  Bytes bytes;
  std::size_t i = 1;
  while (i < bits.size()) {
    if (!(bits[i - 1] == 1 && bits[i] == 0)) {
      ++i;
      continue;
    }
    if (i + 8 >= bits.size()) break;  // the frame would end past the last bit
    std::uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) byte |= static_cast<std::uint8_t>(bits[i + 1 + k] << k);
    bytes.push_back(byte);
    // The frame's last data bit is the previous bit of the next one.
    i += 9;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bitFile(data, data + size);
  const Bytes whole = fuzz::FeedInChunks(tape::Framer(), bitFile, nullptr);
  Check(whole == PlainFraming(bitFile), "the bytes follow the framing rule bit by bit");
  fuzz::Chunks chunks(bitFile, 64);
  Check(fuzz::FeedInChunks(tape::Framer(), bitFile, &chunks) == whole,
        "chunk boundaries change nothing");

  const std::string source = fuzz::ScratchDir() + "/bits";
  const std::string destination = fuzz::ScratchDir() + "/bytes";
  fuzz::WriteFile(source, bitFile);
  tape::BitsToBytes(source, destination);
  Check(fuzz::ReadFile(destination) == whole, "the file stage writes the same byte file");
  return 0;
}
