#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Errors.h"
#include "SynthesisReference.h"
#include "TapeConvert.h"
#include "TestFiles.h"
#include "WaveHeader.h"
#include "WaveLength.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

Bytes Convert(const Bytes& tape, std::int32_t rate, bool fix) {
  TempDir dir;
  WriteFile(dir / "in.m5", tape);
  tape::M5ToWave(dir / "in.m5", dir / "out.wav", fix, rate);
  return ReadFile(dir / "out.wav");
}

std::uint32_t Field32(const Bytes& wave, std::size_t offset) {
  return wave[offset] | wave[offset + 1] << 8 | wave[offset + 2] << 16 |
         static_cast<std::uint32_t>(wave[offset + 3]) << 24;
}

std::vector<std::int16_t> Samples(const Bytes& wave) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 44; i + 1 < wave.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(wave[i] | wave[i + 1] << 8));
  }
  return samples;
}

// Runs of one level: (level, length).
std::vector<std::pair<std::int16_t, std::size_t>> Runs(const Bytes& wave) {
  std::vector<std::pair<std::int16_t, std::size_t>> runs;
  for (const std::int16_t s : Samples(wave)) {
    if (s != 32767 && s != -32768) throw std::runtime_error("sample not at full scale");
    if (runs.empty() || runs.back().first != s) runs.emplace_back(s, 0);
    ++runs.back().second;
  }
  return runs;
}

// Reads the tape back out of a signal at 44100, where half-periods are exactly 7 or 14 samples,
// checking every segment of every block on the way.
Bytes DecodeAt44100(const Bytes& wave) {
  const auto runs = Runs(wave);
  auto fail = [](const std::string& what, std::size_t run) {
    throw std::runtime_error(what + " at run " + std::to_string(run));
  };
  Bytes tape;
  std::size_t i = 0;
  while (i < runs.size()) {
    if (runs[i] != std::pair<std::int16_t, std::size_t>{32767, 4410}) fail("no lead-in", i);
    ++i;
    std::vector<int> bits;
    while (i + 1 < runs.size() && runs[i].first == -32768 && runs[i].second != 4410) {
      if (runs[i].second != runs[i + 1].second || (runs[i].second != 7 && runs[i].second != 14)) {
        fail("bad cycle", i);
      }
      bits.push_back(runs[i].second == 7);
      i += 2;
    }
    if (i >= runs.size() || runs[i] != std::pair<std::int16_t, std::size_t>{-32768, 4410}) {
      fail("no gap", i);
    }
    ++i;
    if (bits.size() < 316 || (bits.size() - 316) % 10 != 0) fail("bad cycle count", i);
    for (std::size_t b = 0; b < 315; ++b) {
      if (!bits[b]) fail("leader not all short cycles", i);
    }
    if (!bits.back()) fail("no trailing short cycle", i);
    for (std::size_t f = 315; f + 1 < bits.size(); f += 10) {
      if (!bits[f] || bits[f + 1]) fail("frame does not start 1, 0", i);
      std::uint8_t byte = 0;
      for (int k = 0; k < 8; ++k) byte |= static_cast<std::uint8_t>(bits[f + 2 + k] << k);
      tape.push_back(byte);
    }
  }
  return tape;
}

TEST(M5ToWaveTest, WorkedSampleCounts) {
  const Bytes block = {'H', 1, 0x55, 0x55};
  struct Case {
    std::int32_t rate;
    int copies;
    std::uint32_t samples;
  } cases[] = {
      {44100, 1, 14154},       {22050, 1, 7077}, {11025, 1, 3538},
      {11025, 2, 3538 + 3537},  // the accumulator carries on into the second block
      {3150, 1, 1011},          // half-periods of 0.5: every short cycle gets a single sample
  };
  for (const Case& c : cases) {
    Bytes tape;
    for (int k = 0; k < c.copies; ++k) tape.insert(tape.end(), block.begin(), block.end());
    const Bytes wave = Convert(tape, c.rate, false);
    ASSERT_EQ(wave.size(), 44 + 2 * c.samples) << c.rate;
    EXPECT_EQ(Field32(wave, 4), wave.size() - 8) << c.rate;
    EXPECT_EQ(Field32(wave, 40), wave.size() - 44) << c.rate;
    EXPECT_EQ(Field32(wave, 24), static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(Field32(wave, 28), 2 * static_cast<std::uint32_t>(c.rate));
  }
  EXPECT_EQ(Convert(block, 44100, false).size(), 28352u);
}

TEST(M5ToWaveTest, HalfPeriodsWithoutSamplesStillToggle) {
  // At 3150 a short half-period is half a sample: a short cycle writes one low sample and its
  // empty second half must still toggle back, so the whole leader stays low.
  const auto samples = Samples(Convert({'H', 1, 0x55, 0x55}, 3150, false));
  ASSERT_EQ(samples.size(), 1011u);
  for (std::size_t i = 0; i < 315; ++i) ASSERT_EQ(samples[i], 32767) << i;
  for (std::size_t i = 315; i < 630; ++i) ASSERT_EQ(samples[i], -32768) << i;

  // At 10 the whole block is a lead-in sample, one leader sample and a gap sample.
  EXPECT_EQ(Samples(Convert({'H', 1, 0x55, 0x55}, 10, false)),
            (std::vector<std::int16_t>{32767, -32768, -32768}));
}

TEST(M5ToWaveTest, HeaderAloneWhenThereAreNoSamples) {
  auto header = [](std::vector<std::uint8_t> rate, std::vector<std::uint8_t> bytesPerSecond) {
    Bytes h = {0x52, 0x49, 0x46, 0x46, 0x24, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,
               0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00};
    h.insert(h.end(), rate.begin(), rate.end());
    h.insert(h.end(), bytesPerSecond.begin(), bytesPerSecond.end());
    const Bytes tail = {0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0x00, 0x00, 0x00};
    h.insert(h.end(), tail.begin(), tail.end());
    return h;
  };
  struct Case {
    Bytes tape;
    std::int32_t rate;
    Bytes wave;
  } cases[] = {
      {{}, 44100, header({0x44, 0xAC, 0x00, 0x00}, {0x88, 0x58, 0x01, 0x00})},
      {{}, 613566756, header({0x24, 0x49, 0x92, 0x24}, {0x48, 0x92, 0x24, 0x49})},
      // Rate 0: every segment is empty, whatever the tape holds.
      {{'H', 1, 0x55, 0x55, 'D', 0, 7}, 0, header({0, 0, 0, 0}, {0, 0, 0, 0})},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.tape, c.rate, true), c.wave) << c.rate;
}

TEST(M5ToWaveTest, FramesCarryTheTapeWithChecksumsRepairedOnRequest) {
  Bytes full = {'D', 0};  // length byte 0: 256 data bytes
  for (int i = 0; i < 256; ++i) full.push_back(static_cast<std::uint8_t>(i * 37 + 1));
  full.push_back(0x11);  // the sum is 0x80
  Bytes fullFixed = full;
  fullFixed.back() = 0x80;
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Bytes next = {'H', 1, 0x55, 0x55};
  struct Case {
    const char* name;
    Bytes tape;
    bool fix;
    Bytes decoded;
  } cases[] = {
      {"repaired", {'H', 2, 0x10, 0xF5, 0x00}, true, {'H', 2, 0x10, 0xF5, 0x05}},
      {"as stored", {'H', 2, 0x10, 0xF5, 0x00}, false, {'H', 2, 0x10, 0xF5, 0x00}},
      {"any type byte",
       {0x00, 1, 0xFF, 0x00, 0xFF, 1, 0x00, 0x07},
       true,
       {0x00, 1, 0xFF, 0xFF, 0xFF, 1, 0x00, 0x00}},
      {"259-byte block", cat(full, next), false, cat(full, next)},
      {"259-byte block repaired", cat(full, next), true, cat(fullFixed, next)},
      // Cut short by the end of the tape: what is there, no byte invented or replaced.
      {"lone type byte", cat(full, {'D'}), true, cat(fullFixed, {'D'})},
      {"type and length", cat(next, {'D', 9}), true, cat(next, {'D', 9})},
      {"cut in the data", cat(next, {'D', 5, 1, 2}), true, cat(next, {'D', 5, 1, 2})},
      {"no checksum", {'H', 2, 0x10, 0xF5}, true, {'H', 2, 0x10, 0xF5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeAt44100(Convert(c.tape, 44100, c.fix)), c.decoded) << c.name;
  }
}

TEST(M5ToWaveTest, LeadInTruncatedGapRoundedHalfToEven) {
  struct Case {
    std::int32_t rate;
    std::size_t leadIn, gap;
  } cases[] = {{11025, 1102, 1102},
               {11029, 1102, 1103},
               {11035, 1103, 1104},
               {11045, 1104, 1104},
               {44100, 4410, 4410}};
  for (const Case& c : cases) {
    const auto runs = Runs(Convert({'H', 1, 0x55, 0x55}, c.rate, false));
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs.front(), (std::pair<std::int16_t, std::size_t>{32767, c.leadIn})) << c.rate;
    EXPECT_EQ(runs.back(), (std::pair<std::int16_t, std::size_t>{-32768, c.gap})) << c.rate;
  }
}

TEST(M5ToWaveTest, MatchesThePlainDefinitionThroughFiles) {
  std::mt19937 random(7);
  const std::int32_t rates[] = {1, 999, 4321, 6299, 11025, 22050, 44100, 48000, 96000, 192000};
  for (const std::int32_t rate : rates) {
    for (int k = 0; k < 3; ++k) {
      const Bytes tape = reference::RandomTape(random, rate > 50000 ? 3 : 10, 255);
      const bool fix = k != 1;
      ASSERT_EQ(Convert(tape, rate, fix),
                reference::Wave(tape, static_cast<std::uint32_t>(rate), fix))
          << "rate " << rate << ", fix " << fix << ", tape of " << tape.size() << " bytes";
    }
  }
}

std::string ErrorOf(const std::string& source, const std::string& destination, std::int32_t rate) {
  try {
    tape::M5ToWave(source, destination, true, rate);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(M5ToWaveTest, RatesOutOfRangeFailBeforeAnyFileIsTouched) {
  TempDir dir;
  WriteFile(dir / "in.m5", Bytes{'H', 1, 0x55, 0x55});
  for (const std::int32_t rate : {-1, INT32_MIN, 613566757, INT32_MAX}) {
    EXPECT_EQ(ErrorOf(dir / "in.m5", dir / "out.wav", rate),
              "The sample rate " + std::to_string(rate) +
                  " is outside the accepted range of 0 to 613566756");
    // Comes before the source is even opened.
    EXPECT_EQ(ErrorOf(dir / "missing.m5", dir / "out.wav", rate).substr(0, 15), "The sample rate");
  }
  EXPECT_FALSE(FileExists(dir / "out.wav"));
}

TEST(M5ToWaveTest, SourceThatCannotBeOpenedLeavesTheDestinationAlone) {
  TempDir dir;
  WriteFile(dir / "kept.wav", Bytes{1, 2, 3});
  struct Case {
    std::string source, destination, message;
  } cases[] = {
      {dir / "missing.m5", dir / "new.wav",
       "Cannot open file \"" + dir.path() + "/missing.m5\". No such file or directory"},
      {dir / "missing.m5", dir / "kept.wav",
       "Cannot open file \"" + dir.path() + "/missing.m5\". No such file or directory"},
      {dir.path(), dir / "new.wav", "Cannot open file \"" + dir.path() + "\". Is a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.source, c.destination, 44100), c.message);
  EXPECT_FALSE(FileExists(dir / "new.wav"));
  EXPECT_EQ(ReadFile(dir / "kept.wav"), (Bytes{1, 2, 3}));
}

TEST(M5ToWaveTest, RefusesTheSourceUnderAnyName) {
  TempDir dir;
  const Bytes tape = {'H', 1, 0x55, 0x55};
  WriteFile(dir / "in.m5", tape);
  ASSERT_EQ(::link((dir / "in.m5").c_str(), (dir / "hard.m5").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "in.m5").c_str(), (dir / "soft.wav").c_str()), 0);
  for (const std::string& destination :
       {dir / "in.m5", dir.path() + "/./in.m5", dir / "hard.m5", dir / "soft.wav"}) {
    EXPECT_EQ(ErrorOf(dir / "in.m5", destination, 44100),
              "Cannot create file \"" + tape::AbsolutePath(destination) +
                  "\". It is the same file as the source");
    EXPECT_EQ(ReadFile(dir / "in.m5"), tape) << destination;
  }
}

TEST(M5ToWaveTest, FailedWriteStopsTheConversion) {
  TempDir dir;
  // One block fits the write buffer and fails when it is flushed; many fail on the way.
  WriteFile(dir / "one.m5", Bytes{'H', 1, 0x55, 0x55});
  std::mt19937 random(3);
  Bytes many;
  while (many.size() < 20000) {
    const Bytes more = reference::RandomTape(random, 10, 255);
    many.insert(many.end(), more.begin(), more.end());
  }
  WriteFile(dir / "many.m5", many);
  for (const char* source : {"one.m5", "many.m5"}) {
    EXPECT_EQ(ErrorOf(dir / source, "/dev/full", 44100),
              "Cannot write file \"/dev/full\". No space left on device")
        << source;
  }
}

// Writes bytes into a named pipe from another thread, so the conversion reads a source that
// cannot be read twice.
class PipeSource {
 public:
  PipeSource(const std::string& path, Bytes bytes) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    writer_ = std::thread([path, bytes = std::move(bytes)] {
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return;
      // The reader may stop early; what it leaves unread is not an error here.
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      ::close(fd);
    });
  }
  ~PipeSource() { writer_.join(); }

 private:
  std::thread writer_;
};

const std::string kTooLarge =
    "The wave would be larger than the 4 GiB that a WAVE header can describe";

TEST(M5ToWaveTest, StopsBeforeTheWaveOutgrowsItsHeader) {
  // At the highest rate a block of 4 bytes is some hundreds of MB of samples: the most blocks
  // that fit in the 4 GiB the size fields can hold, then one more.
  TempDir dir;
  Bytes tape;
  const Bytes block = {'H', 1, 0x55, 0x55};
  while (tape::SynthesisedSamples(tape, 613566756, true) <= tape::kMaxWaveSamples) {
    tape.insert(tape.end(), block.begin(), block.end());
  }
  WriteFile(dir / "fits.m5", Bytes(tape.begin(), tape.end() - 4));
  WriteFile(dir / "in.m5", tape);
  const Bytes kept = {'o', 'l', 'd'};
  WriteFile(dir / "kept.wav", kept);

  // From a file the sum is known first: refused before the destination is created or cut.
  for (const std::string& destination : {dir / "new.wav", dir / "kept.wav"}) {
    EXPECT_EQ(ErrorOf(dir / "in.m5", destination, 613566756),
              "Cannot write file \"" + destination + "\". " + kTooLarge);
  }
  EXPECT_FALSE(FileExists(dir / "new.wav"));
  EXPECT_EQ(ReadFile(dir / "kept.wav"), kept);
  // One block fewer still converts (/dev/null takes the gigabytes without a disk).
  EXPECT_EQ(ErrorOf(dir / "fits.m5", "/dev/null", 613566756), "no error");

  // From a pipe the sum cannot be known first: the synthesiser stops at the limit.
  PipeSource pipe(dir / "pipe", tape);
  EXPECT_EQ(ErrorOf(dir / "pipe", "/dev/null", 613566756),
            "Cannot write file \"/dev/null\". " + kTooLarge);
}

TEST(M5ToWaveTest, CassetteImageHeaderIsSkipped) {
  std::mt19937 random(12);
  Bytes tape;
  while (tape.size() < 600) {
    const Bytes more = reference::RandomTape(random, 4, 255);
    tape.insert(tape.end(), more.begin(), more.end());
  }
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Bytes magic = {'S', 'O', 'R', 'D', 'M', '5'};
  const Bytes zeros(10, 0);
  const Bytes anyTen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    const char* name;
    Bytes source;
    Bytes blocks;  // what is synthesised
  } cases[] = {
      {"MAME's header", cat(cat(magic, zeros), tape), tape},
      {"any ten bytes after the letters", cat(cat(magic, anyTen), tape), tape},
      {"header alone", cat(magic, zeros), {}},
      {"header cut short", cat(magic, {0, 0, 0}), {}},
      {"letters alone", magic, {}},
      // Anything else is blocks, its first bytes included.
      {"five letters", cat({'S', 'O', 'R', 'D', 'M'}, tape), cat({'S', 'O', 'R', 'D', 'M'}, tape)},
      {"other case", cat({'s', 'o', 'r', 'd', 'm', '5'}, tape),
       cat({'s', 'o', 'r', 'd', 'm', '5'}, tape)},
      {"short tape", {'H', 1, 0x55}, {'H', 1, 0x55}},
      {"plain tape", tape, tape},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes expected = reference::Wave(c.blocks, 22050, true);
    WriteFile(dir / "in", c.source);
    tape::M5ToWave(dir / "in", dir / "out.wav", true, 22050);
    EXPECT_EQ(ReadFile(dir / "out.wav"), expected);
    // The same through a pipe, where the first bytes cannot be read again.
    {
      PipeSource pipe(dir / "pipe", c.source);
      tape::M5ToWave(dir / "pipe", dir / "piped.wav", true, 22050);
    }
    EXPECT_EQ(ReadFile(dir / "piped.wav"), expected);
    ::unlink((dir / "pipe").c_str());
  }
}

}  // namespace
