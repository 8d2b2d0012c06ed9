// "m5 to wave" at 44100 samples per second, then "wave to m5" not inverted, on a tape of
// well-formed blocks made from the input: a few "H" and "D" blocks of any length byte, data
// and checksum, repaired or not on the way.
//
// Property: the ".m5" file that comes back is the tape that went out (its checksums repaired
// when asked), and the byte file left in the temporary directory holds exactly its bytes.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "M5Format.h"
#include "TapeConvert.h"

namespace {

using fuzz::Bytes;
using fuzz::Check;

// Each block costs a third of a second of signal, so a few are enough.
constexpr int kMaxBlocks = 3;

Bytes TapeFrom(fuzz::Input& input, bool fix) {
  Bytes tape;
  for (int b = 0; b < kMaxBlocks && !input.Empty(); ++b) {
    const std::uint8_t head = input.Byte();
    Bytes data(tape::DataLength(input.Byte()));
    for (std::size_t i = 0; i < data.size(); ++i) {
      // Past the input's end, a pattern of the block's own.
      data[i] = input.Empty() ? static_cast<std::uint8_t>(head + 37 * i) : input.Byte();
    }
    Bytes block =
        tape::MakeBlock((head & 1) != 0 ? tape::kHeaderBlockType : tape::kDataBlockType, data);
    const std::uint8_t stored = input.Byte();
    if (!fix && (head & 2) == 0) block.back() = stored;
    tape.insert(tape.end(), block.begin(), block.end());
  }
  return tape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::ScratchDir();

  fuzz::Input input(data, size);
  const std::uint8_t options = input.Byte();
  const bool fix = (options & 1) != 0;
  // With repair asked for, the tape written may carry wrong checksums; what comes back is
  // repaired.
  const Bytes expected = TapeFrom(input, fix);
  Bytes written = expected;
  if (fix) {
    std::size_t end = 0;
    for (const tape::BlockView& block : tape::SplitBlocks(expected)) {
      end += block.bytes.size();
      written[end - 1] ^= static_cast<std::uint8_t>(options | 1);
    }
  }

  testing_support::WriteFile(dir + "/out.m5", written);
  tape::M5ToWave(dir + "/out.m5", dir + "/signal.wav", fix, 44100);
  // The intermediate files go to the scratch folder.
  tape::WaveToM5(dir + "/signal.wav", dir + "/back.m5", false, dir);
  Check(testing_support::ReadFile(dir + "/back.m5") == expected, "the tape comes back");
  Check(testing_support::ReadFile(dir + "/sord2.tmp") == expected,
        "the byte file holds the tape's bytes");
  Check(testing_support::ReadFile(dir + "/out.m5") == written, "the source is unchanged");
  return 0;
}
