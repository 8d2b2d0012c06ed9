// Faults a user meets, run as real silent processes of tallowin with no display: full disks,
// a destination that is the source, files that cannot be opened or created, planted
// intermediate files, two conversions at once, and sources that are empty, cut short, noise or
// given at the edges of the sample rates. Each checks the message on standard error, the exit
// status, and that the source's bytes are unchanged. They hold for root too: none relies on
// permission bits.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Process.h"
#include "TestFiles.h"
#include "TapeConvert.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Arguments = std::vector<std::string>;

const std::string kFullDisk = "Cannot write file \"/dev/full\". No space left on device";
const std::string kSameFile = "It is the same file as the source";

Arguments ToWave(const std::string& source, const std::string& destination,
                 const std::string& rate = "44100") {
  return {"/TYPE", "M2W", "/SRC", source, "/DST", destination, "/SAMPLERATE", rate};
}

Arguments ToTape(const std::string& source, const std::string& destination) {
  return {"/TYPE", "W2M", "/SRC", source, "/DST", destination};
}

std::string OpenError(const std::string& path, const std::string& cause) {
  return "Cannot open file \"" + path + "\". " + cause;
}

std::string CreateError(const std::string& path, const std::string& cause) {
  return "Cannot create file \"" + path + "\". " + cause;
}

std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

// A block of the given type with its right checksum.
Bytes Block(std::uint8_t type, const Bytes& data) {
  Bytes block = {type, static_cast<std::uint8_t>(data.size())};
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : data) {
    block.push_back(byte);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  block.push_back(sum);
  return block;
}

Bytes Tape(int blocks, std::uint8_t seed) {
  Bytes tape = Block('H', {'G', 'A', 'M', 'E', seed});
  for (int b = 1; b < blocks; ++b) {
    Bytes data(1 + (40 + 37 * b) % 255);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(seed * i + b);
    const Bytes block = Block('D', data);
    tape.insert(tape.end(), block.begin(), block.end());
  }
  return tape;
}

class FaultsTest : public testing::Test {
 protected:
  // A silent run of tallowin with arguments, TMPDIR the private temp folder.
  Outcome Silent(Arguments arguments) {
    arguments.insert(arguments.begin(), "/SILENT");
    return testing_support::RunProcess(TALLOWIN_EXE, arguments, temp.path(), output.path());
  }

  // A recording of tape at 44100 samples per second, which converts back.
  Bytes RecordingOf(const Bytes& tape) {
    WriteFile(output / "recording.m5", tape);
    tape::M5ToWave(output / "recording.m5", output / "recording.wav", false, 44100);
    return ReadFile(output / "recording.wav");
  }

  TempDir dir;     // the user's files
  TempDir temp;    // where the intermediate files go
  TempDir output;  // what the runs print
  const Bytes tape = Tape(3, 5);
};

void ExpectFailure(const Outcome& outcome, const std::string& message) {
  EXPECT_EQ(outcome.status, 1) << message;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, message + "\n");
}

void ExpectSuccess(const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// The header's size fields match the file, and its rate fields the rate.
void ExpectWave(const Bytes& wave, std::uint32_t rate) {
  ASSERT_GE(wave.size(), 44u);
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  EXPECT_EQ(Get32(wave, 4), wave.size() - 8);
  EXPECT_EQ(Get32(wave, 24), rate);
  EXPECT_EQ(Get32(wave, 28), 2 * rate);
  EXPECT_EQ(Get32(wave, 40), wave.size() - 44);
}

TEST_F(FaultsTest, FullDiskFailsBothDirections) {
  WriteFile(dir / "in.m5", tape);
  ExpectFailure(Silent(ToWave(dir / "in.m5", "/dev/full")), kFullDisk);
  EXPECT_EQ(ReadFile(dir / "in.m5"), tape);

  // "wave to m5" writes the destination only in its last stage, after both intermediate files.
  const Bytes recording = RecordingOf(tape);
  WriteFile(dir / "in.wav", recording);
  ExpectFailure(Silent(ToTape(dir / "in.wav", "/dev/full")), kFullDisk);
  EXPECT_EQ(ReadFile(dir / "in.wav"), recording);
  EXPECT_EQ(ReadFile(temp / "sord2.tmp"), tape);
}

TEST_F(FaultsTest, DestinationThatIsTheSourceIsRefused) {
  const std::string name = dir.path().substr(dir.path().rfind('/') + 1);
  const Bytes recording = RecordingOf(tape);
  for (const bool toWave : {true, false}) {
    const std::string source = dir / (toWave ? "in.m5" : "in.wav");
    const Bytes bytes = toWave ? tape : recording;
    WriteFile(source, bytes);
    ASSERT_EQ(::link(source.c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(::symlink(toWave ? "in.m5" : "in.wav", (dir / "soft").c_str()), 0);
    const std::string file = toWave ? "/in.m5" : "/in.wav";
    struct Case {
      std::string destination;
      std::string shown;  // absolute, "." and ".." resolved, links not followed
    } cases[] = {
        {source, source},
        {dir.path() + "/." + file, source},
        {dir.path() + "/../" + name + file, source},
        {dir / "hard", dir / "hard"},
        {dir / "soft", dir / "soft"},
    };
    for (const Case& c : cases) {
      const Outcome outcome =
          Silent(toWave ? ToWave(source, c.destination) : ToTape(source, c.destination));
      ExpectFailure(outcome, CreateError(c.shown, kSameFile));
      EXPECT_EQ(ReadFile(source), bytes) << c.destination;
    }
    ::unlink((dir / "hard").c_str());
    ::unlink((dir / "soft").c_str());
  }
}

// The recording lies in the temporary folder under the name of an intermediate file.
TEST_F(FaultsTest, IntermediateFileThatIsTheSourceIsRefused) {
  const Bytes recording = RecordingOf(tape);
  for (const char* intermediate : {"sord1.tmp", "sord2.tmp"}) {
    WriteFile(temp / intermediate, recording);
    const Outcome outcome = Silent(ToTape(temp / intermediate, dir / "out.m5"));
    ExpectFailure(outcome, CreateError(temp / intermediate, kSameFile));
    EXPECT_EQ(ReadFile(temp / intermediate), recording) << intermediate;
    EXPECT_FALSE(FileExists(dir / "out.m5")) << intermediate;
    ::unlink((temp / intermediate).c_str());
  }
}

TEST_F(FaultsTest, SourceOrDestinationThatCannotBeUsed) {
  WriteFile(dir / "in.m5", tape);
  const Bytes recording = RecordingOf(tape);
  WriteFile(dir / "in.wav", recording);
  const Bytes kept = {'k', 'e', 'p', 't'};
  WriteFile(dir / "kept", kept);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);

  // Only a recording that opens leaves intermediate files.
  struct Case {
    const char* name;
    Arguments arguments;
    std::string message;
    bool intermediatesLeft = false;
  } cases[] = {
      {"m5 to wave from a folder", ToWave(dir / "folder", dir / "new"),
       OpenError(dir / "folder", "Is a directory")},
      {"wave to m5 from a folder", ToTape(dir / "folder", dir / "new"),
       OpenError(dir / "folder", "Is a directory")},
      {"m5 to wave from nothing", ToWave(dir / "missing", dir / "new"),
       OpenError(dir / "missing", "No such file or directory")},
      {"wave to m5 from nothing", ToTape(dir / "missing", dir / "new"),
       OpenError(dir / "missing", "No such file or directory")},
      {"m5 to wave from nothing over a file", ToWave(dir / "missing", dir / "kept"),
       OpenError(dir / "missing", "No such file or directory")},
      {"wave to m5 from nothing over a file", ToTape(dir / "missing", dir / "kept"),
       OpenError(dir / "missing", "No such file or directory")},
      {"m5 to wave into a missing folder", ToWave(dir / "in.m5", dir / "no/such/out.wav"),
       CreateError(dir / "no/such/out.wav", "No such file or directory")},
      {"wave to m5 into a missing folder", ToTape(dir / "in.wav", dir / "no/such/out.m5"),
       CreateError(dir / "no/such/out.m5", "No such file or directory"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(Silent(c.arguments), c.message);
    EXPECT_FALSE(FileExists(dir / "new"));
    EXPECT_EQ(ReadFile(dir / "kept"), kept);
    EXPECT_EQ(ReadFile(dir / "in.m5"), tape);
    EXPECT_EQ(ReadFile(dir / "in.wav"), recording);
    if (c.intermediatesLeft) {
      EXPECT_EQ(ReadFile(temp / "sord2.tmp"), tape);
    } else {
      EXPECT_FALSE(FileExists(temp / "sord1.tmp"));
      EXPECT_FALSE(FileExists(temp / "sord2.tmp"));
    }
    ::unlink((temp / "sord1.tmp").c_str());
    ::unlink((temp / "sord2.tmp").c_str());
  }
}

// Planted in the temporary folder: a link is not followed, and a file with other names or of
// another user is not touched.
TEST_F(FaultsTest, PlantedIntermediateFilesAreRefused) {
  const Bytes recording = RecordingOf(tape);
  WriteFile(dir / "in.wav", recording);
  const Bytes victim(64, 0x5A);
  using Plant = std::function<void(const std::string& planted, const std::string& victim)>;
  const Plant symbolicLink = [](const std::string& planted, const std::string& victim) {
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  };
  const Plant hardLink = [](const std::string& planted, const std::string& victim) {
    ASSERT_EQ(::link(victim.c_str(), planted.c_str()), 0);
  };
  const Plant othersCopy = [](const std::string& planted, const std::string& victim) {
    WriteFile(planted, ReadFile(victim));
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  };
  struct Case {
    const char* intermediate;
    Plant plant;
    std::string cause;
    bool needsRoot;
  } cases[] = {
      {"sord1.tmp", symbolicLink, "It is a symbolic link", false},
      {"sord2.tmp", symbolicLink, "It is a symbolic link", false},
      {"sord1.tmp", hardLink, "It has other links", false},
      {"sord1.tmp", othersCopy, "It belongs to another user", true},
      {"sord2.tmp", othersCopy, "It belongs to another user", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) continue;
    SCOPED_TRACE(std::string(c.intermediate) + ": " + c.cause);
    TempDir run;  // a temporary folder of its own
    WriteFile(dir / "victim", victim);
    const std::string planted = run / c.intermediate;
    c.plant(planted, dir / "victim");
    const Outcome outcome = testing_support::RunProcess(
        TALLOWIN_EXE, {"/SILENT", "/SRC", dir / "in.wav", "/DST", dir / "out.m5"}, run.path(),
        output.path());
    ExpectFailure(outcome, CreateError(planted, c.cause));
    EXPECT_EQ(ReadFile(dir / "victim"), victim);
    EXPECT_EQ(ReadFile(planted), victim);
    EXPECT_EQ(ReadFile(dir / "in.wav"), recording);
    EXPECT_FALSE(FileExists(dir / "out.m5"));
  }
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
}

TEST_F(FaultsTest, TwoConversionsAtOnceWithOneTemporaryFolder) {
  // Recordings of some megabytes, so that the two runs overlap.
  const Bytes tapes[2] = {Tape(40, 3), Tape(25, 11)};
  for (int i = 0; i < 2; ++i) WriteFile(dir / (std::to_string(i) + ".wav"), RecordingOf(tapes[i]));
  for (int round = 0; round < 4; ++round) {
    // Started together; whichever takes the intermediate files first, the other waits.
    testing_support::Process first(TALLOWIN_EXE,
                                   {"/SILENT", "/SRC", dir / "0.wav", "/DST", dir / "0.m5"},
                                   temp.path(), output.path());
    testing_support::Process second(TALLOWIN_EXE,
                                    {"/SILENT", "/SRC", dir / "1.wav", "/DST", dir / "1.m5"},
                                    temp.path(), output.path());
    ExpectSuccess(first.Wait());
    ExpectSuccess(second.Wait());
    EXPECT_EQ(ReadFile(dir / "0.m5"), tapes[0]) << "round " << round;
    EXPECT_EQ(ReadFile(dir / "1.m5"), tapes[1]) << "round " << round;
  }
}

// Lengths at 44100 samples per second: a block without its bytes is 13244 samples (lead-in,
// leader, trailing cycle, gap), and the frame of "H" or "D" 238 more.
constexpr std::size_t kLoneTypeByteSamples = 13482;

TEST_F(FaultsTest, ShortOddAndNoisySourcesConvert) {
  const Bytes recording = RecordingOf(tape);
  Bytes oddRecording = recording;
  oddRecording.push_back(0x80);  // a lone low half of a sample, ignored
  std::mt19937 random(6);
  Bytes noise(300000);
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
  Bytes loneTypeByte = tape;
  loneTypeByte.push_back('D');
  Bytes cutShort = tape;
  cutShort.insert(cutShort.end(), {'D', 0x20, 0x01, 0x02});

  struct Case {
    const char* name;
    bool toWave;
    Bytes source;
    std::function<void(const Bytes& result)> check;
  } cases[] = {
      {"empty tape", true, {}, [](const Bytes& wave) { EXPECT_EQ(wave.size(), 44u); }},
      // Framed as it is: no byte is made up for the missing ones.
      {"one byte of tape",
       true,
       {'H'},
       [](const Bytes& wave) { EXPECT_EQ(wave.size(), 44 + 2 * kLoneTypeByteSamples); }},
      {"tape ending in a lone type byte", true, loneTypeByte,
       [&](const Bytes& wave) {
         EXPECT_EQ(wave.size(), recording.size() + 2 * kLoneTypeByteSamples);
         EXPECT_TRUE(std::equal(recording.begin() + 44, recording.end(), wave.begin() + 44));
       }},
      // The four bytes that are there framed: 994 samples.
      {"tape cut short inside a block", true, cutShort,
       [&](const Bytes& wave) { EXPECT_EQ(wave.size(), recording.size() + 2 * (13244 + 994)); }},
      {"empty recording", false, {}, [](const Bytes& m5) { EXPECT_TRUE(m5.empty()); }},
      {"one byte of recording", false, {0x80}, [](const Bytes& m5) { EXPECT_TRUE(m5.empty()); }},
      {"odd-length recording", false, oddRecording, [&](const Bytes& m5) { EXPECT_EQ(m5, tape); }},
      {"noise", false, noise,
       [](const Bytes& m5) {
         // Whatever it holds is blocks of the layout, the last perhaps cut short.
         for (std::size_t at = 0; at < m5.size();) {
           ASSERT_TRUE(m5[at] == 'H' || m5[at] == 'D') << "at " << at;
           if (at + 1 == m5.size()) break;
           at += 3u + (m5[at + 1] == 0 ? 256u : m5[at + 1]);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir / "source";
    const std::string destination = dir / "destination";
    WriteFile(source, c.source);
    ::unlink(destination.c_str());
    ExpectSuccess(Silent(c.toWave ? ToWave(source, destination) : ToTape(source, destination)));
    EXPECT_EQ(ReadFile(source), c.source);
    const Bytes result = ReadFile(destination);
    if (c.toWave) ExpectWave(result, 44100);
    c.check(result);
  }
}

TEST_F(FaultsTest, SampleRatesAtTheEdges) {
  const Bytes block = Block('H', {0x55});
  WriteFile(dir / "block.m5", block);
  WriteFile(dir / "empty.m5", {});
  struct Case {
    std::string rate;
    std::string source;
    std::size_t samples;  // of the wave written
  } accepted[] = {
      {"0", "block.m5", 0},
      // Every segment under one sample: the half-periods' fractions add up to one.
      {"1", "block.m5", 1},
      {"6299", "block.m5", 2021},
      // At the largest rate one block would be gigabytes; the empty tape is its header alone.
      {"613566756", "empty.m5", 0},
  };
  for (const Case& c : accepted) {
    ExpectSuccess(Silent(ToWave(dir / c.source, dir / "out.wav", c.rate)));
    const Bytes wave = ReadFile(dir / "out.wav");
    ExpectWave(wave, static_cast<std::uint32_t>(std::stoul(c.rate)));
    EXPECT_EQ(wave.size(), 44 + 2 * c.samples) << c.rate;
  }
  ::unlink((dir / "out.wav").c_str());
  for (const char* rate : {"613566757", "-1", "-2147483648"}) {
    ExpectFailure(Silent(ToWave(dir / "block.m5", dir / "out.wav", rate)),
                  "The sample rate " + std::string(rate) +
                      " is outside the accepted range of 0 to 613566756");
    EXPECT_FALSE(FileExists(dir / "out.wav")) << rate;
  }
  EXPECT_EQ(ReadFile(dir / "block.m5"), block);

  // "wave to m5" takes no rate: any whole number passes.
  WriteFile(dir / "in.wav", RecordingOf(block));
  Arguments arguments = ToTape(dir / "in.wav", dir / "out.m5");
  arguments.insert(arguments.end(), {"/SAMPLERATE", "-1"});
  ExpectSuccess(Silent(arguments));
  EXPECT_EQ(ReadFile(dir / "out.m5"), block);
}

}  // namespace
