// The audio reader on any bytes, as a file would hold them, through libsndfile's virtual I/O.
//
// Properties: an input either opens, with a rate and channel count in the ranges the reader
// promises and a container and encoding named, or is refused with a tape::Error whose message
// is one line; reading ends (a frame budget catches a decoder that never stops); reading the
// same input in chunks of other sizes gives the same samples. libFuzzer's own limits catch
// crashes and huge allocations.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AudioReader.h"
#include "Errors.h"
#include "FuzzSupport.h"

namespace {

using fuzz::Check;

// More than any seed decodes to; a lying header must not make reading run past it.
constexpr std::size_t kFrameBudget = std::size_t(1) << 21;

// Chunk sizes from 1 to 700 frames, a sequence fixed by the input so that a failure replays.
class ChunkSizes {
 public:
  explicit ChunkSizes(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) state_ = (state_ ^ b) * 1099511628211u;
  }
  std::size_t operator()() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return 1 + static_cast<std::size_t>((state_ >> 33) % 700);
  }

 private:
  std::uint64_t state_ = 14695981039346656037u;
};

struct Samples {
  std::vector<float> values;
  std::size_t frames = 0;
};

// Every sample, read in chunks drawn from the input (or a fixed size), up to the budget.
Samples ReadAll(std::span<const std::uint8_t> bytes, ChunkSizes* chunks) {
  audio::AudioReader reader = audio::AudioReader::FromMemory(bytes, "fuzz input");
  const audio::AudioFormat& format = reader.Format();
  Check(format.sampleRate >= 8000 && format.sampleRate <= 384000, "rate in range");
  Check(format.channels >= 1 && format.channels <= 8, "channels in range");
  Check(!format.container.empty() && !format.encoding.empty(), "format named");
  const auto channels = static_cast<std::size_t>(format.channels);
  Samples all;
  std::vector<float> buffer;
  while (all.frames < kFrameBudget) {
    const std::size_t want = chunks ? (*chunks)() : 4096;
    buffer.resize(want * channels);
    const std::size_t got = reader.Read(buffer);
    Check(got <= want, "no more frames than asked for");
    if (got == 0) break;
    all.values.insert(all.values.end(), buffer.begin(), buffer.begin() + got * channels);
    all.frames += got;
  }
  return all;
}

}  // namespace

// libsndfile's Ogg Vorbis reader leaks the vorbis_info of a stream whose headers it rejects
// (a few KiB per failed open, inside libvorbis). It is not ours to fix, and a one-shot program
// does not feel it; only leaks that start in those libraries are let through.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvorbis.so\nleak:libogg.so\nleak:libsndfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Samples whole;
  try {
    whole = ReadAll(bytes, nullptr);
  } catch (const tape::Error& e) {
    const std::string message = e.what();
    Check(!message.empty() && message.find('\n') == std::string::npos, "one-line message");
    return 0;
  }
  ChunkSizes chunks(bytes);
  Samples pieces;
  try {
    pieces = ReadAll(bytes, &chunks);
  } catch (const tape::Error&) {
    fuzz::Fail("an input that read whole fails when read in chunks");
  }
  // Chunked reading stops at the budget too, possibly at another frame: compare what both read.
  const std::size_t common = std::min(whole.values.size(), pieces.values.size());
  // Bit for bit, so that NaNs compare too.
  Check(common == 0 ||
            std::memcmp(whole.values.data(), pieces.values.data(), common * sizeof(float)) == 0,
        "chunk sizes change no sample");
  Check(whole.frames == pieces.frames || std::max(whole.frames, pieces.frames) >= kFrameBudget,
        "chunk sizes change no length");
  return 0;
}
