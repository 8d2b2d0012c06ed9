// "m5 to wave" at 44100 samples per second, then "wave to m5" not inverted, on a tape of
// well-formed blocks made from the input: a few "H" and "D" blocks of any length byte, data
// and checksum, repaired or not on the way.
//
// Property: the ".m5" file that comes back is the tape that went out (its checksums repaired
// when asked), and the byte file left in the temporary directory holds exactly its bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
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
    const std::uint8_t length = input.Byte();
    const std::size_t count = length == 0 ? 256 : length;
    tape.push_back((head & 1) != 0 ? 'H' : 'D');
    tape.push_back(length);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // Past the input's end, a pattern of the block's own.
      const std::uint8_t byte =
          input.Empty() ? static_cast<std::uint8_t>(head + 37 * i) : input.Byte();
      sum = static_cast<std::uint8_t>(sum + byte);
      tape.push_back(byte);
    }
    const std::uint8_t stored = input.Byte();
    tape.push_back(fix || (head & 2) != 0 ? sum : stored);
  }
  return tape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::ScratchDir();
  // The intermediate files go to the scratch folder.
  ::setenv("TMPDIR", dir.c_str(), 1);

  fuzz::Input input(data, size);
  const std::uint8_t options = input.Byte();
  const bool fix = (options & 1) != 0;
  // With repair asked for, the tape written may carry wrong checksums; what comes back is
  // repaired.
  const Bytes expected = TapeFrom(input, fix);
  Bytes written = expected;
  if (fix) {
    for (std::size_t at = 0; at < written.size();) {
      const std::size_t blockSize = 3u + (written[at + 1] == 0 ? 256u : written[at + 1]);
      written[at + blockSize - 1] ^= static_cast<std::uint8_t>(options | 1);
      at += blockSize;
    }
  }

  fuzz::WriteFile(dir + "/out.m5", written);
  tape::M5ToWave(dir + "/out.m5", dir + "/signal.wav", fix, 44100);
  tape::WaveToM5(dir + "/signal.wav", dir + "/back.m5", false);
  Check(fuzz::ReadFile(dir + "/back.m5") == expected, "the tape comes back");
  Check(fuzz::ReadFile(dir + "/sord2.tmp") == expected, "the byte file holds the tape's bytes");
  Check(fuzz::ReadFile(dir + "/out.m5") == written, "the source is unchanged");
  return 0;
}
