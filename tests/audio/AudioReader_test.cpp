/*
 * Checks that audio::AudioReader recognises a recording, describes its format and delivers its
 * samples as interleaved floats. Most inputs come from MakeWave, which lays out a WAVE file byte
 * by byte from the signal in Sample; ReadAll drains a reader and ExpectSignal compares the result
 * with that same signal. Other containers are made by sox from such a file. The remaining tests
 * cover standard input, memory, the exact scaling of 16-bit words, files that must be refused, and
 * a header that claims too much data.
 */
#include "AudioReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Errors.h"
#include "TestFiles.h"
#include "TestTools.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;
using testing_support::WriteFile;

// WAVE numbers are little-endian, so the low byte goes first: 0x5622 is appended as 0x22, 0x56.
void Put16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void Put64(Bytes& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// The terminating zero is left out, so a chunk name such as "data" takes exactly four bytes.
void PutText(Bytes& b, const char* text) {
  b.insert(b.end(), text, text + std::strlen(text));
}

// A test signal that every encoding can hold within a step of its resolution: a ramp through
// the range, different on each channel.
float Sample(std::size_t frame, int channel) {
  // The remainder runs from 0 to 199, so phase runs from -1.00 to 0.99. Frame 0 gives -0.75 on
  // channel 0; on channel 1 the phase is -0.89 and the sample 0.445. Neighbouring frames always
  // differ, so a dropped, repeated or swapped sample shows up.
  const double phase = double((frame * 37 + channel * 11) % 200) / 100.0 - 1.0;
  return float(phase * (channel % 2 == 0 ? 0.75 : -0.5));
}

// Only Float stores floating-point samples. Extensible and Rf64 hold integer PCM and differ from
// Pcm in their headers.
enum class Kind { Pcm, Float, Extensible, Rf64 };

// A WAVE file made by hand, so that the reader is checked against bytes laid out here, not by
// the library that reads them. bits 8 is unsigned, as WAVE has it.
Bytes MakeWave(Kind kind, int bits, int channels, int rate, std::size_t frames,
               std::uint32_t declaredFrames = 0) {
  const bool isFloat = kind == Kind::Float;
  Bytes data;
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const double v = Sample(f, c);
      if (isFloat && bits == 32) {
        float x = float(v);
        std::uint32_t u;
        // Copying the bytes gives the bit pattern of the float; reading it through a pointer of
        // another type would be undefined.
        std::memcpy(&u, &x, 4);
        Put32(data, u);
      } else if (isFloat) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        Put64(data, u);
      } else if (bits == 8) {
        // Silence is 128 in unsigned 8-bit samples: 0.75 becomes 95 + 128 = 223 and -0.75 becomes
        // 33.
        data.push_back(static_cast<std::uint8_t>(std::lround(v * 127) + 128));
      } else {
        // Full scale is the largest positive value, 32767 for 16 bits. There -0.75 rounds to
        // -24575, which is stored as 0x01, 0xA0. For 32 bits the shift needs a long wider than 32
        // bits.
        const long scaled = std::lround(v * double((1L << (bits - 1)) - 1));
        for (int i = 0; i < bits / 8; ++i) data.push_back((scaled >> (8 * i)) & 0xFF);
      }
    }
  }
  const int blockAlign = channels * bits / 8;
  Bytes fmt;
  // Tag 1 is integer PCM and 3 is IEEE float. 0xFFFE says that the real encoding is given by the
  // identifier at the end of the chunk.
  const unsigned tag = kind == Kind::Extensible ? 0xFFFE : (isFloat ? 3 : 1);
  Put16(fmt, tag);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * blockAlign);
  Put16(fmt, blockAlign);
  Put16(fmt, bits);
  if (kind == Kind::Extensible) {
    // The number of bytes that follow in the extension: 2 for the valid bits, 4 for the speaker
    // mask and 16 for the identifier.
    Put16(fmt, 22);
    Put16(fmt, bits);
    Put32(fmt, 0);  // no speaker positions
    // KSDATAFORMAT_SUBTYPE_PCM
    const std::uint8_t guid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), guid, guid + 16);
  }
  // A non-zero declaredFrames changes only the size written for the data chunk, never the data or
  // the RIFF size. The product is kept to 32 bits: 2000000000 frames of 4 bytes come out as
  // 3705032704.
  const std::uint32_t dataSize =
      declaredFrames ? declaredFrames * blockAlign : static_cast<std::uint32_t>(data.size());
  Bytes out;
  if (kind == Kind::Rf64) {
    PutText(out, "RF64");
    // In RF64 the 32-bit sizes are filled with ones and the real sizes stand as 64-bit numbers in
    // the ds64 chunk, which comes before the others.
    Put32(out, 0xFFFFFFFF);
    PutText(out, "WAVE");
    PutText(out, "ds64");
    // Three 64-bit numbers and one 32-bit count: 3 * 8 + 4 = 28.
    Put32(out, 28);
    // The size counts what follows the first eight bytes: 4 for "WAVE", 36 for the ds64 chunk with
    // its header, then fmt and data with 8 bytes of header each.
    Put64(out, 4 + 36 + 8 + fmt.size() + 8 + data.size());
    Put64(out, data.size());
    Put64(out, frames);
    // No table of further chunk sizes follows.
    Put32(out, 0);
  } else {
    PutText(out, "RIFF");
    Put32(out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    PutText(out, "WAVE");
  }
  PutText(out, "fmt ");
  Put32(out, static_cast<std::uint32_t>(fmt.size()));
  out.insert(out.end(), fmt.begin(), fmt.end());
  PutText(out, "data");
  Put32(out, kind == Kind::Rf64 ? 0xFFFFFFFF : dataSize);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Read counts frames, not floats, and returns 0 at the end. The buffer is reused, so after a short
// read only the first got * channels values are new and the rest is left over from the round
// before.
std::vector<float> ReadAll(audio::AudioReader& reader, std::size_t chunkFrames) {
  const auto channels = static_cast<std::size_t>(reader.Format().channels);
  std::vector<float> all, chunk(chunkFrames * channels);
  while (const std::size_t got = reader.Read(chunk)) {
    all.insert(all.end(), chunk.begin(), chunk.begin() + got * channels);
  }
  return all;
}

// Every value within tolerance of the test signal.
void ExpectSignal(const std::vector<float>& samples, int channels, std::size_t frames,
                  double tolerance) {
  // The length is checked first because the loop indexes by the expected number of frames. A
  // failed ASSERT leaves only this function, so the calling test goes on.
  ASSERT_EQ(samples.size(), frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      ASSERT_NEAR(samples[f * channels + c], Sample(f, c), tolerance)
          << "frame " << f << " channel " << c;
    }
  }
}

// The cast turns the upper half of the range negative: word 0x8000 must read as -1 and 0xFFFF as
// -1/32768. Dividing by a power of two loses nothing in a float, so equality can be demanded
// instead of a tolerance.
void ExpectWords(const std::vector<float>& all, int words) {
  ASSERT_EQ(all.size(), std::size_t(words));
  for (int w = 0; w < words; ++w) {
    const float expected = float(static_cast<std::int16_t>(w)) / 32768.0f;
    ASSERT_EQ(all[std::size_t(w)], expected) << "word " << w;
  }
}

// Every 16-bit word comes out as word / 32768 exactly, as libsndfile scales it, wherever a
// chunk begins and ends: the fast path takes eight at a time into aligned room.
TEST(AudioReader, SixteenBitWordsAreScaledExactly) {
  // Every possible 16-bit word occurs once. The file is mono, so one frame is one word and a frame
  // count from Read can be used directly as a number of floats.
  constexpr int kWords = 65536;
  Bytes data;
  for (int w = 0; w < kWords; ++w) Put16(data, static_cast<unsigned>(w));
  Bytes wave;
  PutText(wave, "RIFF");
  Put32(wave, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + data.size()));
  PutText(wave, "WAVE");
  PutText(wave, "fmt ");
  Put32(wave, 16);
  Put16(wave, 1);
  Put16(wave, 1);
  Put32(wave, 44100);
  Put32(wave, 88200);
  Put16(wave, 2);
  Put16(wave, 16);
  PutText(wave, "data");
  Put32(wave, static_cast<std::uint32_t>(data.size()));
  wave.insert(wave.end(), data.begin(), data.end());
  TempDir dir;
  WriteFile(dir / "words.wav", wave);
  // One word is less than a group of eight, 13 is a group with five left over, and 4096 is 512
  // full groups.
  for (const std::size_t chunk : {std::size_t(1), std::size_t(13), std::size_t(4096)}) {
    // Into room that begins on a vector's boundary, and a float past one.
    for (const std::size_t offset : {std::size_t(0), std::size_t(1)}) {
      SCOPED_TRACE(testing::Message() << chunk << " at " << offset);
      audio::AudioReader reader(dir / "words.wav");
      // The buffer is longer by the offset, so the span still has room for a whole chunk when it
      // starts one float in.
      std::vector<float> room(chunk + offset), all;
      const std::span<float> into(room.data() + offset, chunk);
      while (const std::size_t got = reader.Read(into)) {
        all.insert(all.end(), into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got));
      }
      ExpectWords(all, kWords);
    }
  }
}

// name becomes part of the test's name, so it must be unique and made of letters and digits.
// container and encoding are the exact texts that the reader has to report.
struct WaveCase {
  const char* name;
  Kind kind;
  int bits;
  int channels;
  int rate;
  const char* container;
  const char* encoding;
  double tolerance;
};

class WaveFormats : public testing::TestWithParam<WaveCase> {};

TEST_P(WaveFormats, ReadsTheSamplesAsWrittenWhateverTheChunkSize) {
  const WaveCase& c = GetParam();
  TempDir dir;
  const std::size_t frames = 3001;
  WriteFile(dir / "r.wav", MakeWave(c.kind, c.bits, c.channels, c.rate, frames));
  // 3001 frames leave a short last chunk of 5 when read by 7, and fit into a single read of 4096.
  // Each size needs a new reader because ReadAll runs the previous one to its end.
  for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
    audio::AudioReader reader(dir / "r.wav");
    EXPECT_EQ(reader.Format().container, c.container);
    EXPECT_EQ(reader.Format().encoding, c.encoding);
    EXPECT_EQ(reader.Format().sampleRate, c.rate);
    EXPECT_EQ(reader.Format().channels, c.channels);
    EXPECT_EQ(reader.Format().frames, frames);
    ExpectSignal(ReadAll(reader, chunk), c.channels, frames, c.tolerance);
  }
}

// The tolerances allow for rounding and for writing with 32767 but reading with 32768: for 16 bits
// at most about 1.5e-5 + 2.3e-5, below 1e-4. The rates 8000 and 384000 and the counts of 1 and 8
// channels are the limits the reader accepts.
INSTANTIATE_TEST_SUITE_P(
    AudioReader, WaveFormats,
    testing::Values(WaveCase{"Pcm8", Kind::Pcm, 8, 1, 8000, "WAV", "PCM 8-bit", 1.0 / 100},
                    WaveCase{"Pcm16Stereo", Kind::Pcm, 16, 2, 44100, "WAV", "PCM 16-bit", 1e-4},
                    WaveCase{"Pcm24", Kind::Pcm, 24, 1, 96000, "WAV", "PCM 24-bit", 1e-6},
                    WaveCase{"Pcm32EightChannels", Kind::Pcm, 32, 8, 384000, "WAV", "PCM 32-bit",
                             1e-6},
                    WaveCase{"Float", Kind::Float, 32, 2, 48000, "WAV", "float", 1e-7},
                    WaveCase{"Double", Kind::Float, 64, 1, 22050, "WAV", "double", 1e-7},
                    WaveCase{"Extensible", Kind::Extensible, 24, 3, 48000, "WAV (extensible)",
                             "PCM 24-bit", 1e-6},
                    WaveCase{"Rf64", Kind::Rf64, 16, 2, 44100, "RF64", "PCM 16-bit", 1e-4}),
    [](const auto& info) { return std::string(info.param.name); });

// tolerance is used only when exactLength is true. A lossy codec is judged by length and energy
// instead, which is why the Ogg case can give 0.
struct SoxCase {
  const char* extension;
  const char* options;  // output options for sox
  const char* container;
  const char* encoding;
  double tolerance;
  bool exactLength;
};

class OtherContainers : public testing::TestWithParam<SoxCase> {};

// Containers that another program wrote, compared with the WAVE file they were made from.
TEST_P(OtherContainers, ReadTheSameSignal) {
  ASSERT_TRUE(testing_support::ToolInstalled("sox"));
  const SoxCase& c = GetParam();
  TempDir dir;
  const std::size_t frames = 4410;
  WriteFile(dir / "source.wav", MakeWave(Kind::Pcm, 16, 2, 44100, frames));
  const std::string target = dir / (std::string("r.") + c.extension);
  const std::string command =
      "sox '" + (dir / "source.wav") + "' " + c.options + " '" + target + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  audio::AudioReader reader(target);
  EXPECT_EQ(reader.Format().container, c.container);
  EXPECT_EQ(reader.Format().encoding, c.encoding);
  EXPECT_EQ(reader.Format().sampleRate, 44100);
  EXPECT_EQ(reader.Format().channels, 2);
  const std::vector<float> samples = ReadAll(reader, 1000);
  if (c.exactLength) {
    ExpectSignal(samples, 2, frames, c.tolerance);
  } else {
    // A lossy codec: the length and the overall level survive, not each sample.
    EXPECT_NEAR(double(samples.size()) / 2, double(frames), 2048);
    double energy = 0, expected = 0;
    // Stops at the shorter of the two, since the decoded length may differ. Index i is
    // interleaved: i / 2 is the frame and i % 2 the channel.
    for (std::size_t i = 0; i < std::min(samples.size(), frames * 2); ++i) {
      energy += samples[i] * samples[i];
      expected += Sample(i / 2, int(i % 2)) * Sample(i / 2, int(i % 2));
    }
    EXPECT_NEAR(energy / expected, 1.0, 0.2);
  }
}

INSTANTIATE_TEST_SUITE_P(AudioReader, OtherContainers,
                         testing::Values(SoxCase{"aiff", "-b 16", "AIFF", "PCM 16-bit", 1e-4, true},
                                         SoxCase{"flac", "-b 24", "FLAC", "PCM 24-bit", 1e-4, true},
                                         SoxCase{"w64", "-e floating-point -b 32", "W64", "float",
                                                 1e-4, true},
                                         SoxCase{"ogg", "", "Ogg", "Vorbis", 0, false}),
                         [](const auto& info) { return std::string(info.param.extension); });

// Standard input redirected for one reader: from a regular file, or from a pipe fed by a thread.
class StandardInput {
 public:
  // The original input is duplicated before descriptor 0 is replaced, so that the destructor can
  // put it back. Descriptor 0 becomes its own copy of fd, which the caller may close at once.
  explicit StandardInput(int fd) : saved_(::dup(0)) { ::dup2(fd, 0); }
  ~StandardInput() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(AudioReader, ReadsStandardInputFromAFileAndFromAPipe) {
  TempDir dir;
  const std::size_t frames = 50000;
  const Bytes wave = MakeWave(Kind::Pcm, 16, 2, 48000, frames);
  WriteFile(dir / "r.wav", wave);
  {
    const int fd = ::open((dir / "r.wav").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    StandardInput redirect(fd);
    ::close(fd);
    // Declared after redirect and so destroyed before it: the reader is gone by the time the real
    // standard input returns.
    audio::AudioReader reader("-");
    EXPECT_EQ(reader.Format().frames, frames);
    ExpectSignal(ReadAll(reader, 4096), 2, frames, 1e-4);
  }
  {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The file is about 200000 bytes, more than a Linux pipe holds by default, so writing it all
    // before reading would block for ever. The thread closes its end when done, which is how the
    // reader sees the end of the input.
    std::thread writer([&] {
      std::size_t at = 0;
      while (at < wave.size()) {
        // write may take fewer bytes than offered, so the position advances by what it returned.
        const ssize_t n =
            ::write(pipeFds[1], wave.data() + at, std::min<std::size_t>(4000, wave.size() - at));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(pipeFds[1]);
    });
    {
      StandardInput redirect(pipeFds[0]);
      ::close(pipeFds[0]);
      audio::AudioReader reader("-");
      EXPECT_EQ(reader.Format().sampleRate, 48000);
      // A pipe is no file on disk, so the identity has to be the default, empty one.
      EXPECT_EQ(reader.Id(), tape::FileId{});
      ExpectSignal(ReadAll(reader, 4096), 2, frames, 1e-4);
    }
    // The thread uses wave and pipeFds by reference, so it must finish before they go out of
    // scope.
    writer.join();
  }
}

TEST(AudioReader, FromMemoryReadsAsTheFileDoes) {
  const Bytes wave = MakeWave(Kind::Pcm, 24, 2, 96000, 777);
  audio::AudioReader reader = audio::AudioReader::FromMemory(wave, "memory");
  EXPECT_EQ(reader.Format().frames, 777u);
  ExpectSignal(ReadAll(reader, 100), 2, 777, 1e-6);
}

// Linux lists a process's open descriptors here. The one that reads the directory is counted too,
// but equally in each call, so two counts can be compared.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

// The prefix shows which handler caught the exception, so the tests can tell a failure to open a
// file from a refusal of its contents.
std::string MessageOf(const std::string& path) {
  try {
    audio::AudioReader reader(path);
  } catch (const tape::FileError& e) {
    return std::string("FileError: ") + e.what();
  } catch (const tape::Error& e) {
    return std::string("Error: ") + e.what();
  }
  return "no error";
}

TEST(AudioReader, FilesThatCannotBeOpenedGiveTheSystemsCause) {
  TempDir dir;
  EXPECT_EQ(
      MessageOf(dir / "missing.wav"),
      "FileError: Cannot open file \"" + (dir / "missing.wav") + "\". No such file or directory");
  // Linux lets a directory be opened for reading, so this is a different case from a missing file
  // and needs its own check.
  EXPECT_EQ(MessageOf(dir.path()),
            "FileError: Cannot open file \"" + dir.path() + "\". Is a directory");
}

TEST(AudioReader, FilesThatAreNoRecordingGiveOneLineNamingThem) {
  TempDir dir;
  Bytes text(300, 'x');
  Bytes badRate = MakeWave(Kind::Pcm, 16, 1, 4000, 100);
  Bytes tooManyChannels = MakeWave(Kind::Pcm, 16, 9, 44100, 100);
  Bytes cutHeader = MakeWave(Kind::Pcm, 16, 1, 44100, 100);
  // Thirty bytes end inside the fmt chunk: 12 for the RIFF header, 8 for the chunk's header and 10
  // of its 16 bytes.
  cutHeader.resize(30);
  const struct {
    const char* name;
    Bytes bytes;
    // Left empty where only the presence of a reason is checked, not its wording.
    const char* why;
  } cases[] = {
      {"empty.wav", {}, "The file is empty"},
      {"text.wav", text, ""},
      {"cut.wav", cutHeader, ""},
      {"rate.wav", badRate, "Its sample rate, 4000 per second, is outside 8000 to 384000"},
      {"channels.wav", tooManyChannels, "It has 9 channels; 1 to 8 can be read"},
  };
  // Counted before the first attempt, so a descriptor left open by any of the failed opens raises
  // the final count.
  const std::size_t descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / c.name, c.bytes);
    const std::string message = MessageOf(dir / c.name);
    const std::string start = "Error: Cannot read recording \"" + (dir / c.name) + "\". ";
    ASSERT_EQ(message.substr(0, std::min(message.size(), start.size())), start);
    EXPECT_GT(message.size(), start.size()) << "no reason given";
    EXPECT_EQ(message.find('\n'), std::string::npos);
    if (*c.why) {
      EXPECT_EQ(message.substr(start.size()), c.why);
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a failed open leaked its descriptor";
}

// A header that claims far more data than the file holds: the frames read are those present.
TEST(AudioReader, AHeaderThatOverstatesTheDataEndsWhereTheFileEnds) {
  TempDir dir;
  WriteFile(dir / "lying.wav", MakeWave(Kind::Pcm, 16, 2, 44100, 1000, 2000000000u));
  audio::AudioReader reader(dir / "lying.wav");
  // 1000 frames of two channels are really there, which makes 2000 floats.
  EXPECT_EQ(ReadAll(reader, 4096).size(), 2000u);
}

}  // namespace
