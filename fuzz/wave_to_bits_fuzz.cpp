// Stage 1 of "wave to m5", the demodulator, on any bytes. The first byte chooses the polarity;
// the rest is the recording.
//
// Properties: the bit file is that of a plain sample-by-sample reading of the rule, one bit per
// measured cycle packed first bit highest, ceil(bits / 8) bytes long; feeding the recording in
// chunks of any sizes changes nothing; the file stage writes the same bit file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Demodulator.h"
#include "Stages.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

struct Bits {
  Bytes packed;
  std::size_t count = 0;
};

Bits PlainReading(const Bytes& recording, bool inverted) {
  Bits bits;
  std::size_t lastEdge = 0;
  bool inRun = false;
  for (std::size_t p = 0; p < recording.size() / 2; ++p) {
    const bool negative = (recording[2 * p + 1] & 0x80) != 0;
    const bool wanted = inverted ? !negative : negative;
    if (!wanted) {
      inRun = false;
      continue;
    }
    if (inRun) continue;
    const std::size_t distance = p - lastEdge;
    lastEdge = p;
    inRun = true;
    if (distance >= 40) continue;
    if (bits.count % 8 == 0) bits.packed.push_back(0);
    if (distance < 23) bits.packed.back() |= static_cast<std::uint8_t>(0x80 >> (bits.count % 8));
    ++bits.count;
  }
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const bool inverted = (input.Byte() & 1) != 0;
  const Bytes recording = input.Rest();

  const Bits expected = PlainReading(recording, inverted);
  Check(expected.packed.size() == (expected.count + 7) / 8, "ceil(bits / 8) bytes");

  const Bytes whole = fuzz::FeedInChunks(tape::Demodulator(inverted), recording, nullptr);
  Check(whole == expected.packed, "the bit file follows the rule sample by sample");
  fuzz::Chunks chunks(recording, 200);
  Check(fuzz::FeedInChunks(tape::Demodulator(inverted), recording, &chunks) == whole,
        "chunk boundaries change nothing");

  const std::string source = fuzz::ScratchDir() + "/in.wav";
  const std::string destination = fuzz::ScratchDir() + "/bits";
  fuzz::WriteFile(source, recording);
  tape::WaveToBits(source, destination, inverted);
  Check(fuzz::ReadFile(destination) == whole, "the file stage writes the same bit file");
  return 0;
}
