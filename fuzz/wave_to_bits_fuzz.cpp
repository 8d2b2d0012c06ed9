// Stage 1 of "wave to m5", the demodulator, on any bytes. The first byte chooses the polarity;
// the rest is the recording.
//
// Properties: the bit file is that of a plain sample-by-sample reading of the rule, one bit per
// measured cycle packed first bit highest; feeding the recording in chunks of any sizes changes
// nothing; the file stage writes the same bit file.
#include <cstdint>
#include <string>

#include "Demodulator.h"
#include "FuzzSupport.h"
#include "PlainStages.h"
#include "StageFeeding.h"
#include "Stages.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const bool inverted = (input.Byte() & 1) != 0;
  const Bytes recording = input.Rest();

  const Bytes whole = testing_support::FeedWhole(tape::Demodulator(inverted), recording);
  Check(whole == testing_support::PlainBits(recording, inverted),
        "the bit file follows the rule sample by sample");
  fuzz::Chunks chunks(recording, 200);
  Check(testing_support::FeedInPieces(tape::Demodulator(inverted), recording, chunks) == whole,
        "chunk boundaries change nothing");

  const std::string source = fuzz::ScratchDir() + "/in.wav";
  const std::string destination = fuzz::ScratchDir() + "/bits";
  testing_support::WriteFile(source, recording);
  tape::WaveToBits(source, destination, inverted);
  Check(testing_support::ReadFile(destination) == whole, "the file stage writes the same bit file");
  return 0;
}
