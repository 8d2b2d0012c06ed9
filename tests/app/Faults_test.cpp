// Faults a user meets, run as real silent processes of tallowin with no display: full disks,
// a destination that is the source, files that cannot be opened or created, planted
// intermediate files, two conversions at once, and sources that are empty, cut short, noise or
// given at the edges of the sample rates. Each checks the message on standard error, the exit
// status, and that the source's bytes are unchanged. Then what becomes of a destination that
// is replaced: full disks and killed runs leave the old file, links and permission bits are
// kept. Those about permissions run the program as another user when the tests run as root.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "TapeConvert.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::FileExists;
using testing_support::FolderEntries;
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

// "recording to m5", the tolerant decoder: each block is written as it is found.
Arguments Decode(const std::string& source, const std::string& destination) {
  return {"/TYPE", "REC", "/SRC", source, "/DST", destination};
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

TEST_F(FaultsTest, FullDiskFailsEveryConversion) {
  WriteFile(dir / "in.m5", tape);
  ExpectFailure(Silent(ToWave(dir / "in.m5", "/dev/full")), kFullDisk);
  EXPECT_EQ(ReadFile(dir / "in.m5"), tape);

  // "wave to m5" writes the destination only in its last stage, after both intermediate files.
  const Bytes recording = RecordingOf(tape);
  WriteFile(dir / "in.wav", recording);
  ExpectFailure(Silent(ToTape(dir / "in.wav", "/dev/full")), kFullDisk);
  EXPECT_EQ(ReadFile(dir / "in.wav"), recording);
  EXPECT_EQ(ReadFile(temp / "sord2.tmp"), tape);
  ExpectFailure(Silent(Decode(dir / "in.wav", "/dev/full")), kFullDisk);
  EXPECT_EQ(ReadFile(dir / "in.wav"), recording);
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

// ---- Replacing a destination ----

// What a run killed while it writes name may leave beside it.
bool IsTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".tallowin-";
  return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0;
}

// The user nobody, and a run of the program as that user when the tests run as root, so
// that permission bits apply; as anyone else, the run as that user.
constexpr uid_t kOtherUser = 65534;

Outcome SilentAs(const Arguments& arguments, const TempDir& temp, const TempDir& output) {
  Arguments command = {"/SILENT"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  if (::geteuid() != 0) {
    return testing_support::RunProcess(TALLOWIN_EXE, command, temp.path(), output.path());
  }
  Arguments viaSetpriv = {"--reuid=65534", "--regid=65534", "--clear-groups", TALLOWIN_EXE};
  viaSetpriv.insert(viaSetpriv.end(), command.begin(), command.end());
  return testing_support::RunProcess("/usr/bin/setpriv", viaSetpriv, temp.path(), output.path());
}

// Bytes the conversion writes when nothing stands in its way.
Bytes Converted(const Arguments& arguments, const std::string& destination, const TempDir& temp,
                const TempDir& output) {
  Arguments command = {"/SILENT"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const Outcome outcome =
      testing_support::RunProcess(TALLOWIN_EXE, command, temp.path(), output.path());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return ReadFile(destination);
}

TEST_F(FaultsTest, FullDiskLeavesTheDestinationAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir disk;
  if (::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk.path()};

  // A WAVE of about 1.7 MB: far more than the disk holds.
  const Bytes longTape = Tape(40, 9);
  WriteFile(dir / "in.m5", longTape);
  const Bytes recording = RecordingOf(tape);
  WriteFile(dir / "in.wav", recording);
  const Bytes old(3000, 0x4F);
  const std::string wave = disk / "out.wav";
  const std::string m5 = disk / "out.m5";
  const std::string filler = disk / "filler";
  const std::string full = "No space left on device";

  // Over an old file and onto nothing; "wave to m5" with the disk filled to the last page,
  // since its tape is small.
  struct Case {
    const char* name;
    Arguments arguments;
    std::string destination;
    bool existing;
    bool fill;
  } cases[] = {
      {"m5 to wave over a file", ToWave(dir / "in.m5", wave), wave, true, false},
      {"m5 to wave onto nothing", ToWave(dir / "in.m5", wave), wave, false, false},
      {"wave to m5 over a file", ToTape(dir / "in.wav", m5), m5, true, true},
      {"wave to m5 onto nothing", ToTape(dir / "in.wav", m5), m5, false, true},
      {"recording to m5 over a file", Decode(dir / "in.wav", m5), m5, true, true},
      {"recording to m5 onto nothing", Decode(dir / "in.wav", m5), m5, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing) WriteFile(c.destination, old);
    if (c.fill) {
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      const Bytes page(4096, 0);
      while (::write(fd, page.data(), page.size()) > 0) {
      }
      ::close(fd);
    }
    ExpectFailure(Silent(c.arguments), "Cannot write file \"" + c.destination + "\". " + full);
    std::vector<std::string> left = {c.existing ? c.destination.substr(disk.path().size() + 1)
                                                : std::string()};
    if (c.fill) left.push_back("filler");
    left.erase(std::remove(left.begin(), left.end(), std::string()), left.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FolderEntries(disk.path()), left);
    if (c.existing) {
      EXPECT_EQ(ReadFile(c.destination), old);
    }
    ::unlink(c.destination.c_str());
    ::unlink(filler.c_str());
  }
  EXPECT_EQ(ReadFile(dir / "in.m5"), longTape);
  EXPECT_EQ(ReadFile(dir / "in.wav"), recording);
}

TEST_F(FaultsTest, KilledRunLeavesTheOldFileOrTheCompleteNewOne) {
  // About 90 MB of WAVE, a few hundred milliseconds of work each way.
  const Bytes longTape = Tape(1200, 13);
  WriteFile(dir / "in.m5", longTape);
  const Bytes complete =
      Converted(ToWave(dir / "in.m5", dir / "in.wav"), dir / "in.wav", temp, output);
  ASSERT_GT(complete.size(), 50'000'000u);
  const Bytes old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

  struct Direction {
    const char* name;
    Arguments arguments;
    std::string destination;
    Bytes complete;
  } directions[] = {
      {"m5 to wave", ToWave(dir / "in.m5", dir / "out.wav"), "out.wav", complete},
      {"wave to m5", ToTape(dir / "in.wav", dir / "out.m5"), "out.m5", longTape},
  };
  for (const Direction& d : directions) {
    int olds = 0, news = 0, leftovers = 0;
    for (const int milliseconds : {0, 1, 5, 20, 50, 100, 150, 200, 300, 450, 700}) {
      SCOPED_TRACE(std::string(d.name) + ", killed after " + std::to_string(milliseconds) + " ms");
      WriteFile(dir / d.destination, old);
      Arguments command = {TALLOWIN_EXE, "/SILENT"};
      command.insert(command.end(), d.arguments.begin(), d.arguments.end());
      std::vector<char*> argv;
      for (std::string& a : command) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::string tmpdir = "TMPDIR=" + temp.path();
      char* envp[] = {tmpdir.data(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = -1;
      ASSERT_EQ(posix_spawn(&pid, TALLOWIN_EXE, &actions, nullptr, argv.data(), envp), 0);
      posix_spawn_file_actions_destroy(&actions);
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      ::kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);

      const Bytes got = ReadFile(dir / d.destination);
      EXPECT_TRUE(got == old || got == d.complete) << "a file of " << got.size() << " bytes";
      (got == old ? olds : news)++;
      for (const std::string& entry : FolderEntries(dir.path())) {
        if (entry == "in.m5" || entry == "in.wav" || entry == d.destination) continue;
        EXPECT_TRUE(IsTemporaryOf(entry, d.destination)) << entry;
        ++leftovers;
        ::unlink((dir / entry).c_str());
      }
      ::unlink((temp / "sord1.tmp").c_str());
      ::unlink((temp / "sord2.tmp").c_str());
    }
    // How the kills fell varies with the machine; the outcome above may not.
    std::printf("%s: %d killed runs left the old file, %d the new one, %d a temporary\n", d.name,
                olds, news, leftovers);
    ::unlink((dir / d.destination).c_str());
  }
  EXPECT_EQ(ReadFile(dir / "in.m5"), longTape);
}

TEST_F(FaultsTest, PermissionsDecideAsBefore) {
  const std::string who = ::geteuid() == 0 ? "as nobody" : "as this user";
  WriteFile(dir / "in.m5", tape);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const Bytes complete = Converted(ToWave(dir / "in.m5", output / "complete.wav"),
                                   output / "complete.wav", temp, output);
  const Bytes old = {'o', 'l', 'd'};
  // Folders of root's or of this user's; the files in them are the other user's only where the
  // case says so.
  struct Case {
    const char* name;
    mode_t folderMode;
    bool existing;
    mode_t fileMode;
    bool written;  // else refused as the folder or file does not allow it
  } cases[] = {
      {"file without write access", 0777, true, 0444, false},
      {"new file in a folder without write access", 0555, false, 0, false},
      {"writable file in a folder without write access: written in place", 0555, true, 0666, true},
      {"another user's writable file in a sticky folder: written in place", 01777, true, 0666,
       true},
      {"writable file in a writable folder", 0777, true, 0666, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + who);
    TempDir folder;
    const std::string destination = folder / "out.wav";
    if (c.existing) {
      WriteFile(destination, old);
      ASSERT_EQ(::chmod(destination.c_str(), c.fileMode), 0);
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
    const Outcome outcome = SilentAs(ToWave(dir / "in.m5", destination), temp, output);
    if (::geteuid() != 0 && c.folderMode == 01777) continue;  // the file is this user's own
    if (c.written) {
      ExpectSuccess(outcome);
      EXPECT_EQ(ReadFile(destination), complete);
    } else {
      ExpectFailure(outcome, CreateError(destination, "Permission denied"));
      if (c.existing) {
        EXPECT_EQ(ReadFile(destination), old);
      }
    }
    EXPECT_EQ(FolderEntries(folder.path()),
              c.existing || c.written ? Arguments{"out.wav"} : Arguments{});
    ::chmod(folder.path().c_str(), 0700);
  }
}

TEST_F(FaultsTest, SymbolicLinkedDestinationKeepsItsLink) {
  WriteFile(dir / "in.m5", tape);
  const Bytes complete = Converted(ToWave(dir / "in.m5", output / "complete.wav"),
                                   output / "complete.wav", temp, output);
  ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points at
    std::string target;                                      // the file written, under dir
    bool existing;
  } cases[] = {
      {"absolute link", {{"out.wav", dir / "real/a.wav"}}, "real/a.wav", true},
      {"relative link into a folder", {{"out.wav", "real/b.wav"}}, "real/b.wav", true},
      {"chain of links", {{"out.wav", "step"}, {"step", "real/c.wav"}}, "real/c.wav", true},
      {"dangling link", {{"out.wav", "real/d.wav"}}, "real/d.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.existing) WriteFile(dir / c.target, Bytes{'o', 'l', 'd'});
    for (const auto& [link, to] : c.links)
      ASSERT_EQ(::symlink(to.c_str(), (dir / link).c_str()), 0);
    ExpectSuccess(Silent(ToWave(dir / "in.m5", dir / "out.wav")));
    EXPECT_EQ(ReadFile(dir / c.target), complete);
    for (const auto& [link, to] : c.links) {
      struct stat st;
      ASSERT_EQ(::lstat((dir / link).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
      char text[4096];
      const ssize_t n = ::readlink((dir / link).c_str(), text, sizeof text);
      EXPECT_EQ(std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0), to);
      ::unlink((dir / link).c_str());
    }
    EXPECT_EQ(FolderEntries(dir / "real"), Arguments{c.target.substr(5)});
    ::unlink((dir / c.target).c_str());
  }
}

TEST_F(FaultsTest, ReplacedFileKeepsItsModeAndOwner) {
  WriteFile(dir / "in.m5", tape);
  const Bytes recording = RecordingOf(tape);
  WriteFile(dir / "in.wav", recording);
  const bool root = ::geteuid() == 0;
  for (const mode_t mode : {0600, 0640, 0604, 0755, 02750}) {
    for (const bool toWave : {true, false}) {
      const std::string destination = dir / (toWave ? "out.wav" : "out.m5");
      SCOPED_TRACE(destination + " of mode " + std::to_string(mode));
      WriteFile(destination, Bytes{'o', 'l', 'd'});
      // Root may hand the file to another user, and the replacement must follow.
      if (root) {
        ASSERT_EQ(::chown(destination.c_str(), kOtherUser, kOtherUser), 0);
      }
      ASSERT_EQ(::chmod(destination.c_str(), mode), 0);
      ExpectSuccess(Silent(toWave ? ToWave(dir / "in.m5", destination)
                                  : ToTape(dir / "in.wav", destination)));
      struct stat st;
      ASSERT_EQ(::stat(destination.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      if (root) {
        EXPECT_EQ(st.st_uid, kOtherUser);
        EXPECT_EQ(st.st_gid, kOtherUser);
      }
      if (!toWave) {
        EXPECT_EQ(ReadFile(destination), tape);
      }
      if (toWave) {
        ExpectWave(ReadFile(destination), 44100);
      }
      ::unlink(destination.c_str());
    }
  }
}

TEST_F(FaultsTest, HardLinkedDestinationIsReplacedUnderItsNameOnly) {
  WriteFile(dir / "in.m5", tape);
  const Bytes old = {'o', 'l', 'd'};
  WriteFile(dir / "out.wav", old);
  ASSERT_EQ(::link((dir / "out.wav").c_str(), (dir / "other.wav").c_str()), 0);
  ExpectSuccess(Silent(ToWave(dir / "in.m5", dir / "out.wav")));
  ExpectWave(ReadFile(dir / "out.wav"), 44100);
  EXPECT_EQ(ReadFile(dir / "other.wav"), old);
}

TEST_F(FaultsTest, DevicesAreWrittenDirectly) {
  WriteFile(dir / "in.m5", tape);
  WriteFile(dir / "in.wav", RecordingOf(tape));
  ExpectSuccess(Silent(ToWave(dir / "in.m5", "/dev/null")));
  ExpectSuccess(Silent(ToTape(dir / "in.wav", "/dev/null")));
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  for (const std::string& entry : FolderEntries("/dev")) EXPECT_FALSE(IsTemporaryOf(entry, "null"));
}

}  // namespace
