// "wave to m5" from file to file: the three stages wired through "sord1.tmp" and "sord2.tmp",
// what stays on disk after a failure, and the guards on the intermediate files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BitFiles.h"
#include "Errors.h"
#include "LittleEndian.h"
#include "M5Format.h"
#include "RandomTapes.h"
#include "Signal.h"
#include "TapeConvert.h"
#include "TempDirectory.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::FrameBits;
using testing_support::PackBits;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A private temporary directory for the intermediate files.
class IntermediateDir {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string BitFile() const { return dir_ / "sord1.tmp"; }
  std::string ByteFile() const { return dir_ / "sord2.tmp"; }

 private:
  TempDir dir_;
};

// The cassette signal of a tape at 44100 samples per second, made by hand: per block a
// lead-in, a leader of 315 short cycles, the byte frames, a trailing short cycle and a gap,
// every cycle beginning with its low half. swapped exchanges the two levels.
Bytes RecordingOf(const Bytes& tape, bool swapped = false) {
  const std::int16_t low = swapped ? tape::kHighLevel : tape::kLowLevel;
  const std::int16_t high = swapped ? tape::kLowLevel : tape::kHighLevel;
  std::vector<std::int16_t> samples;
  auto cycle = [&](char bit) {
    const std::size_t half = bit == '1' ? 7 : 14;
    samples.insert(samples.end(), half, low);
    samples.insert(samples.end(), half, high);
  };
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    samples.insert(samples.end(), 4410, high);
    for (int i = 0; i < 315; ++i) cycle('1');
    for (const std::uint8_t byte : block.bytes) {
      for (const char bit : FrameBits(byte)) cycle(bit);
    }
    cycle('1');
    samples.insert(samples.end(), 4410, high);
  }
  return testing_support::SampleBytes(samples);
}

// The bit file of RecordingOf(tape): every cycle is measured by the edge that ends it, so all
// but each block's trailing cycle give a bit.
Bytes BitsOf(const Bytes& tape) {
  std::string bits;
  for (const tape::BlockView& block : tape::SplitBlocks(tape)) {
    bits += std::string(315, '1');
    for (const std::uint8_t byte : block.bytes) bits += FrameBits(byte);
  }
  return PackBits(bits);
}

Bytes Block(std::uint8_t type, const Bytes& data) {
  return tape::MakeBlock(type, data);
}

Bytes SampleTape() {
  Bytes data256(256);
  for (std::size_t i = 0; i < data256.size(); ++i) {
    data256[i] = i % 3 == 0 ? 'D' : static_cast<std::uint8_t>(i);
  }
  Bytes tape = Block('H', {'H', 'D', 0x00, 0xFF});
  const Bytes second = Block('D', data256);
  tape.insert(tape.end(), second.begin(), second.end());
  const Bytes third = Block('D', {'H'});
  tape.insert(tape.end(), third.begin(), third.end());
  return tape;
}

std::string CreateError(const std::string& path, const std::string& cause) {
  return "Cannot create file \"" + path + "\". " + cause;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// Runs check in a child process; true when it returned true there.
pid_t StartChild(const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = check();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}

bool Succeeded(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The environment is set in child processes only, so that this one's stays as it was.
TEST(WaveToM5Test, UserTempDirectoryComesFromTmpdir) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::string directory;
  } cases[] = {
      {std::nullopt, "/tmp/"},    {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"},
      {"/var/tmp/", "/var/tmp/"}, {"/", "/"},    {"work/t", "work/t/"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Succeeded(StartChild([&] {
      if (c.tmpdir) {
        ::setenv("TMPDIR", c.tmpdir->c_str(), 1);
      } else {
        ::unsetenv("TMPDIR");
      }
      return tape::GetTempDirectory() == c.directory;
    }))) << c.tmpdir.value_or("(unset)");
  }

  // The form without a directory puts its intermediate files there.
  IntermediateDir temp;
  TempDir files;
  const Bytes tape = SampleTape();
  WriteFile(files / "in.wav", RecordingOf(tape));
  EXPECT_TRUE(Succeeded(StartChild([&] {
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    tape::WaveToM5(files / "in.wav", files / "out.m5", false);
    return true;
  })));
  EXPECT_EQ(ReadFile(files / "out.m5"), tape);
  EXPECT_EQ(ReadFile(temp.BitFile()), BitsOf(tape));
  EXPECT_EQ(ReadFile(temp.ByteFile()), tape);
}

// A directory given is taken with or without its final slash; an empty one is the current
// directory (changed in a child process only).
TEST(WaveToM5Test, TempDirectoryGivenWithOrWithoutSlash) {
  const Bytes tape = SampleTape();
  for (const char* suffix : {"", "/", "(current)"}) {
    IntermediateDir temp;
    TempDir files;
    WriteFile(files / "in.wav", RecordingOf(tape));
    const std::string in = files / "in.wav";
    const std::string out = files / "out.m5";
    if (std::string(suffix) == "(current)") {
      ASSERT_TRUE(Succeeded(StartChild([&] {
        if (::chdir(temp.path().c_str()) != 0) return false;
        tape::WaveToM5(in, out, false, "");
        return true;
      })));
    } else {
      tape::WaveToM5(in, out, false, temp.path() + suffix);
    }
    EXPECT_EQ(ReadFile(out), tape) << suffix;
    EXPECT_EQ(ReadFile(temp.BitFile()), BitsOf(tape)) << suffix;
    EXPECT_EQ(ReadFile(temp.ByteFile()), tape) << suffix;
  }
}

// The intermediate files hold exactly the bit file and the byte file, stay behind, and are
// the user's alone.
TEST(WaveToM5Test, StagesGiveTheTapeAndLeaveTheirFiles) {
  const Bytes tape = SampleTape();
  struct Case {
    const char* name;
    Bytes recording;
    bool inverted;
    Bytes bits;
    Bytes tape;
  } cases[] = {
      {"three blocks", RecordingOf(tape), false, BitsOf(tape), tape},
      {"levels swapped, inverted", RecordingOf(tape, true), true, BitsOf(tape), tape},
      {"one block", RecordingOf(Block('H', {1, 2, 3})), false, BitsOf(Block('H', {1, 2, 3})),
       Block('H', {1, 2, 3})},
      {"empty source", {}, false, {}, {}},
      {"one byte", {0x80}, false, {}, {}},
  };
  for (const Case& c : cases) {
    IntermediateDir temp;
    TempDir files;
    WriteFile(files / "in.wav", c.recording);
    // Stale intermediate files are replaced, and made private.
    WriteFile(temp.BitFile(), Bytes(100000, 0xAA));
    ASSERT_EQ(::chmod(temp.BitFile().c_str(), 0644), 0);
    tape::WaveToM5(files / "in.wav", files / "out.m5", c.inverted, temp.path());
    EXPECT_EQ(ReadFile(files / "out.m5"), c.tape) << c.name;
    EXPECT_EQ(ReadFile(temp.BitFile()), c.bits) << c.name;
    EXPECT_EQ(ReadFile(temp.ByteFile()), c.tape) << c.name;
    EXPECT_EQ(ModeOf(temp.BitFile()), 0600u) << c.name;
    EXPECT_EQ(ModeOf(temp.ByteFile()), 0600u) << c.name;
  }
}

TEST(WaveToM5Test, WrongPolarityLosesTheFrames) {
  IntermediateDir temp;
  TempDir files;
  const Bytes tape = SampleTape();
  WriteFile(files / "in.wav", RecordingOf(tape));
  tape::WaveToM5(files / "in.wav", files / "out.m5", true, temp.path());
  const Bytes bytes = ReadFile(temp.ByteFile());
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), tape.begin(), tape.begin() + 6), bytes.end());
  EXPECT_NE(ReadFile(files / "out.m5"), tape);
}

// Whole "H" and "D" blocks, a quarter of them of 256 data bytes, with "H" and "D" among the
// data.
Bytes RandomTape(std::uint32_t seed, std::size_t blocks) {
  std::mt19937 random(seed);
  testing_support::TapeRecipe recipe;
  recipe.blocks = blocks;
  recipe.fullBlockOneIn = 4;
  recipe.maxData = 255;
  recipe.typeInDataOneIn = 8;
  return testing_support::RandomTape(random, recipe);
}

// Tapes that "m5 to wave" writes at 44100 samples per second come back unchanged; its header
// demodulates to a few 1 bits at most, which frame nothing. At 22050 and 11025 every cycle is
// under 23 samples, and the wrong polarity measures half a cycle plus the next half.
TEST(WaveToM5Test, RoundTripThroughM5ToWave) {
  struct Case {
    const char* name;
    Bytes tape;
  } cases[] = {
      {"one block", Block('H', {0x10, 0xF5, 0x00})},
      {"length 0, H and D in data", SampleTape()},
      {"random blocks", RandomTape(23, 60)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    IntermediateDir temp;
    TempDir files;
    WriteFile(files / "in.m5", c.tape);
    struct Run {
      std::int32_t rate;
      bool inverted;
    } runs[] = {{44100, false}, {44100, true}, {22050, false}, {11025, false}};
    for (const Run& run : runs) {
      tape::M5ToWave(files / "in.m5", files / "tape.wav", false, run.rate);
      tape::WaveToM5(files / "tape.wav", files / "out.m5", run.inverted, temp.path());
      const Bytes m5 = ReadFile(files / "out.m5");
      const Bytes bytes = ReadFile(temp.ByteFile());
      const std::string where = std::string(c.name) + " at " + std::to_string(run.rate) +
                                (run.inverted ? ", inverted" : "");
      if (run.rate == 44100 && !run.inverted) {
        EXPECT_EQ(m5, c.tape) << where;
        EXPECT_EQ(bytes, c.tape) << where;
      } else if (run.inverted) {
        // The frames are lost: not even the start of the first block turns up.
        if (!c.tape.empty()) {
          EXPECT_NE(m5, c.tape) << where;
          EXPECT_EQ(std::search(bytes.begin(), bytes.end(), c.tape.begin(), c.tape.begin() + 4),
                    bytes.end())
              << where;
        }
      } else {
        EXPECT_TRUE(m5.empty()) << where;
        EXPECT_TRUE(bytes.empty()) << where;
      }
    }
  }
}

// Each stage opens its source before it creates its destination, so a failure leaves the
// files of the stages before it and nothing of those after.
TEST(WaveToM5Test, FilesLeftAfterAFailure) {
  const Bytes tape = SampleTape();
  const Bytes old{'o', 'l', 'd'};
  struct Case {
    const char* name;
    std::function<void(const IntermediateDir&)> arrange;
    std::string source;       // in the files directory
    std::string destination;  // in the files directory, unless absolute
    std::function<std::string(const IntermediateDir&, const TempDir&)> message;
    bool bitFileLeft;
    bool byteFileLeft;
  } cases[] = {
      {"recording missing", [](const IntermediateDir&) {}, "missing.wav", "out.m5",
       [](const IntermediateDir&, const TempDir& files) {
         return "Cannot open file \"" + files / "missing.wav" + "\". No such file or directory";
       },
       false, false},
      {"byte file cannot be created",
       [](const IntermediateDir& temp) { ASSERT_EQ(::mkdir(temp.ByteFile().c_str(), 0700), 0); },
       "in.wav", "out.m5",
       [](const IntermediateDir& temp, const TempDir&) {
         return CreateError(temp.ByteFile(), "Is a directory");
       },
       true, false},
      {"destination cannot be created", [](const IntermediateDir&) {}, "in.wav", "no/out.m5",
       [](const IntermediateDir&, const TempDir& files) {
         return CreateError(files / "no/out.m5", "No such file or directory");
       },
       true, true},
      {"destination cannot be written", [](const IntermediateDir&) {}, "in.wav", "/dev/full",
       [](const IntermediateDir&, const TempDir&) {
         return std::string("Cannot write file \"/dev/full\". No space left on device");
       },
       true, true},
  };
  for (const Case& c : cases) {
    IntermediateDir temp;
    TempDir files;
    WriteFile(files / "in.wav", RecordingOf(tape));
    WriteFile(files / "out.m5", old);
    c.arrange(temp);
    const std::string destination =
        c.destination.front() == '/' ? c.destination : files / c.destination;
    EXPECT_EQ(ErrorOf([&] { tape::WaveToM5(files / c.source, destination, false, temp.path()); }),
              c.message(temp, files))
        << c.name;
    // Untouched: its stage failed, or never started, or the destination was elsewhere.
    EXPECT_EQ(ReadFile(files / "out.m5"), old) << c.name;
    EXPECT_EQ(std::filesystem::is_regular_file(temp.BitFile()), c.bitFileLeft) << c.name;
    EXPECT_EQ(std::filesystem::is_regular_file(temp.ByteFile()), c.byteFileLeft) << c.name;
    if (c.bitFileLeft) {
      EXPECT_EQ(ReadFile(temp.BitFile()), BitsOf(tape)) << c.name;
    }
    if (c.byteFileLeft) {
      EXPECT_EQ(ReadFile(temp.ByteFile()), tape) << c.name;
    }
  }
}

// Planted in the temporary directory, a link is not followed and another user's file is not
// touched.
TEST(WaveToM5Test, IntermediateFilesRefuseLinksAndOtherUsersFiles) {
  const Bytes victim(30, 0x5A);
  struct Case {
    const char* name;
    bool bitFile;  // which intermediate file is planted
    bool targetExists;
  } cases[] = {
      {"bit file a link", true, true},
      {"byte file a link", false, true},
      {"bit file a link to nothing", true, false},
  };
  for (const Case& c : cases) {
    IntermediateDir temp;
    TempDir files;
    WriteFile(files / "in.wav", RecordingOf(SampleTape()));
    if (c.targetExists) WriteFile(files / "victim", victim);
    const std::string planted = c.bitFile ? temp.BitFile() : temp.ByteFile();
    ASSERT_EQ(::symlink((files / "victim").c_str(), planted.c_str()), 0);
    EXPECT_EQ(
        ErrorOf([&] { tape::WaveToM5(files / "in.wav", files / "out.m5", false, temp.path()); }),
        CreateError(planted, "It is a symbolic link"))
        << c.name;
    if (c.targetExists) {
      EXPECT_EQ(ReadFile(files / "victim"), victim) << c.name;
    } else {
      EXPECT_FALSE(FileExists(files / "victim")) << c.name;
    }
    EXPECT_FALSE(FileExists(files / "out.m5")) << c.name;
  }

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  IntermediateDir temp;
  TempDir files;
  WriteFile(files / "in.wav", RecordingOf(SampleTape()));
  WriteFile(temp.BitFile(), victim);
  ASSERT_EQ(::chown(temp.BitFile().c_str(), 65534, 65534), 0);
  EXPECT_EQ(
      ErrorOf([&] { tape::WaveToM5(files / "in.wav", files / "out.m5", false, temp.path()); }),
      CreateError(temp.BitFile(), "It belongs to another user"));
  EXPECT_EQ(ReadFile(temp.BitFile()), victim);
}

// The destination or an intermediate file that is the recording under another name, or a
// destination that is an intermediate file, is refused before anything is truncated.
TEST(WaveToM5Test, NoFileOfARunIsTruncatedThroughAnotherName) {
  const Bytes recording = RecordingOf(SampleTape());
  struct Case {
    const char* name;
    // Returns {source, destination, path refused}.
    std::function<std::vector<std::string>(const IntermediateDir&, const TempDir&)> arrange;
  } cases[] = {
      {"destination a hard link to the recording",
       [&](const IntermediateDir&, const TempDir& files) {
         WriteFile(files / "in.wav", recording);
         EXPECT_EQ(::link((files / "in.wav").c_str(), (files / "out.m5").c_str()), 0);
         return std::vector{files / "in.wav", files / "out.m5", files / "out.m5"};
       }},
      {"destination a symlink to the recording",
       [&](const IntermediateDir&, const TempDir& files) {
         WriteFile(files / "in.wav", recording);
         EXPECT_EQ(::symlink("in.wav", (files / "out.m5").c_str()), 0);
         return std::vector{files / "in.wav", files / "out.m5", files / "out.m5"};
       }},
      {"destination the recording by another path",
       [&](const IntermediateDir&, const TempDir& files) {
         WriteFile(files / "in.wav", recording);
         return std::vector{files / "in.wav", files / "./in.wav", files / "in.wav"};
       }},
      {"destination the bit file",
       [&](const IntermediateDir& temp, const TempDir& files) {
         WriteFile(files / "in.wav", recording);
         return std::vector{files / "in.wav", temp.BitFile(), temp.BitFile()};
       }},
      {"destination the byte file",
       [&](const IntermediateDir& temp, const TempDir& files) {
         WriteFile(files / "in.wav", recording);
         return std::vector{files / "in.wav", temp.ByteFile(), temp.ByteFile()};
       }},
      {"recording is the bit file",
       [&](const IntermediateDir& temp, const TempDir& files) {
         WriteFile(temp.BitFile(), recording);
         EXPECT_EQ(::chmod(temp.BitFile().c_str(), 0600), 0);
         return std::vector{temp.BitFile(), files / "out.m5", temp.BitFile()};
       }},
      {"recording is the byte file",
       [&](const IntermediateDir& temp, const TempDir& files) {
         WriteFile(temp.ByteFile(), recording);
         EXPECT_EQ(::chmod(temp.ByteFile().c_str(), 0600), 0);
         return std::vector{temp.ByteFile(), files / "out.m5", temp.ByteFile()};
       }},
  };
  for (const Case& c : cases) {
    IntermediateDir temp;
    TempDir files;
    const std::vector<std::string> paths = c.arrange(temp, files);
    EXPECT_EQ(ErrorOf([&] { tape::WaveToM5(paths[0], paths[1], false, temp.path()); }),
              CreateError(tape::AbsolutePath(paths[2]), "It is the same file as the source"))
        << c.name;
    EXPECT_EQ(ReadFile(paths[0]), recording) << c.name;
  }
}

// A run holds the bit file's lock for its whole pipeline; a second run waits for it.
TEST(WaveToM5Test, SecondRunWaitsForTheLock) {
  IntermediateDir temp;
  TempDir files;
  const Bytes tape = SampleTape();
  WriteFile(files / "in.wav", RecordingOf(tape));
  const int held = ::open(temp.BitFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  const pid_t child = StartChild([&] {
    ::close(held);  // the child's copy would keep the lock alive
    tape::WaveToM5(files / "in.wav", files / "out.m5", false, temp.path());
    return ReadFile(files / "out.m5") == tape;
  });
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the run did not wait";
  EXPECT_FALSE(FileExists(temp.ByteFile()));
  EXPECT_FALSE(FileExists(files / "out.m5"));
  ::close(held);
  EXPECT_TRUE(Succeeded(child));
}

// Two processes convert different recordings with the same temporary directory, again and
// again, at the same time; tapes of different lengths make their stages overlap in changing
// ways.
TEST(WaveToM5Test, RunsInTwoProcessesAtOnceDoNotMix) {
  IntermediateDir temp;
  TempDir files;
  const Bytes tapes[2] = {RandomTape(31, 8), RandomTape(37, 19)};
  WriteFile(files / "0.wav", RecordingOf(tapes[0]));
  WriteFile(files / "1.wav", RecordingOf(tapes[1]));

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = StartChild([&, i] {
      ::close(gate[1]);
      char byte;
      if (::read(gate[0], &byte, 1) != 0) return false;  // both start when the gate closes
      const std::string name = files / std::to_string(i);
      for (int run = 0; run < 15; ++run) {
        tape::WaveToM5(name + ".wav", name + ".m5", false, temp.path());
        if (ReadFile(name + ".m5") != tapes[i]) return false;
      }
      return true;
    });
  }
  ::close(gate[0]);
  ::close(gate[1]);
  EXPECT_TRUE(Succeeded(children[0]));
  EXPECT_TRUE(Succeeded(children[1]));
  const Bytes bytes = ReadFile(temp.ByteFile());
  EXPECT_TRUE(bytes == tapes[0] || bytes == tapes[1]);
}

}  // namespace
