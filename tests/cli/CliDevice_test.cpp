// record and play as real processes against ALSA devices of the test's own configuration: a
// "file" device over the null device plays into a file and records from one, and ALSA reads
// the system's configuration first, then ours. The device is not paced by a clock, so each run
// takes as long as the work.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "CliFixtures.h"
#include "TapeChannel.h"
#include "TestTools.h"

namespace {

using namespace cli_testing;
using testing_support::Outcome;

// Setting ALSA_CONFIG_PATH replaces ALSA's default list of files, so the system's file has to be
// named explicitly beside the test's own.
constexpr const char* kSystemAlsaConfig = "/usr/share/alsa/alsa.conf";
constexpr int kDeviceRate = 48000;  // what a file device gives when nothing is asked

// Joins little-endian byte pairs, starting at byte from, so that a WAV header can be skipped. The
// bound i + 1 < size keeps a pair whole and holds for empty input too: five bytes give the words
// at 0 and 2, and the byte at 4 is dropped.
std::vector<std::int16_t> Words(const Bytes& bytes, std::size_t from = 0) {
  std::vector<std::int16_t> words;
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    words.push_back(static_cast<std::int16_t>(testing_support::ReadLe16(bytes, i)));
  }
  return words;
}

// The inverse of Words: headerless 16-bit samples, as the "raw" format wants. The cast to unsigned
// keeps the bit pattern, so -2 becomes 0xFFFE and is stored as FE FF.
Bytes RawOf(const std::vector<std::int16_t>& samples) {
  Bytes raw;
  for (const std::int16_t s : samples)
    testing_support::AppendLe16(raw, static_cast<std::uint16_t>(s));
  return raw;
}

// got is expected, then nothing but silence (a device may pad its last period).
void ExpectSamplesThenSilence(const std::vector<std::int16_t>& got,
                              const std::vector<std::int16_t>& expected) {
  // A fatal check, because the two below would run past the end of got if it were shorter. It
  // returns from this helper only; the calling test goes on.
  ASSERT_GE(got.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
  // When both have the same length this range is empty and the check holds.
  EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(expected.size()), got.end(),
                          [](std::int16_t s) { return s == 0; }));
}

// Gives each test two devices whose files lie in its own folder: what is played to
// tallowin_machine lands in played.raw, and what is recorded from tallowin_deck comes out of
// deck.raw.
class DeviceTest : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::ToolInstalled(kSystemAlsaConfig));
    const std::string config =
        "pcm.tallowin_machine {\n"
        "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
        "  file \"" +
        Path("played.raw") +
        "\"\n}\n"
        "pcm.tallowin_deck {\n"
        "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
        "  file \"" +
        Path("captured.raw") +
        "\"\n"
        "  infile \"" +
        Path("deck.raw") + "\"\n}\n";
    // Only the configuration is written here. deck.raw does not exist yet, so a test that records
    // calls DeckPlays before it starts the program.
    Write("asound.conf", Bytes(config.begin(), config.end()));
  }

  // The order matters: the system's file comes first and ours adds its devices to it. The
  // NAME=value form serves both as an environment entry for a process and as a prefix to a shell
  // command.
  std::string AlsaConfigPath() const {
    return std::string("ALSA_CONFIG_PATH=") + kSystemAlsaConfig + ":" + Path("asound.conf");
  }
  Outcome Device(const std::vector<std::string>& arguments) {
    return testing_support::RunProcess(TALLOWIN_EXE, arguments, dir_.path(), dir_.path(),
                                       {AlsaConfigPath()});
  }
  // The deck plays samples into the machine's input.
  void DeckPlays(const std::vector<std::int16_t>& samples) { Write("deck.raw", RawOf(samples)); }
};

// encode is the reference: each case plays a tape, then encodes the matching one at the same rate
// and compares the samples.
TEST_F(DeviceTest, PlayedSamplesAreExactlyThoseEncodeWrites) {
  const Bytes tape = MakeTape("MACHINE", {256, 40, 3});
  Write("game.m5", tape);
  Bytes rest;
  // Indices 2 and 3 are the third and fourth blocks, which is what --from 3 leaves to play, as the
  // option counts from 1.
  for (std::size_t b = 2; b < 4; ++b) Append(rest, Blocks(tape)[b]);
  Write("rest.m5", rest);
  // The same tape as MAME's cassette image plays the same samples.
  ASSERT_EQ(Run({"convert", Path("game.m5"), Path("game.cas")}).status, 0);
  struct Case {
    std::string played;
    std::vector<std::string> options;
    std::string encoded;  // the tape encode is given
    // Always passed to encode, even where play gets no --rate and the device's own rate applies.
    int rate;
  };
  for (const Case& c : {Case{"game.m5", {}, "game.m5", kDeviceRate},
                        Case{"game.m5", {"--rate", "44100"}, "game.m5", 44100},
                        Case{"game.m5", {"--from", "3"}, "rest.m5", kDeviceRate},
                        Case{"game.cas", {}, "game.m5", kDeviceRate}}) {
    SCOPED_TRACE(c.played + " at " + std::to_string(c.rate));
    std::vector<std::string> arguments = {"play", Path(c.played), "--device", "tallowin_machine"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome played = Device(arguments);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    // --force because encoded.wav is still there from the case before.
    const Outcome encoded = Run({"encode", Path(c.encoded), "-o", Path("encoded.wav"), "--rate",
                                 std::to_string(c.rate), "--force"});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    ExpectSamplesThenSilence(Words(Read("played.raw")),
                             Words(Read("encoded.wav"), tape::kWaveHeaderSize));
  }
}

TEST_F(DeviceTest, RecordsADeckItHasNotSeenAndKeepsTheRecording) {
  // A stereo transfer through a deck's whole chain, noise on the second channel.
  constexpr std::uint64_t kSeed = 7;
  // The fixed seed makes the drawn channel and the tape the same on every run; the fields set
  // below then override the draw.
  testing_support::ChannelParameters chain =
      testing_support::DrawChannel(kSeed, testing_support::Strength::Mild);
  chain.producer = testing_support::Producer::Synthesiser;
  // deck.raw carries no rate of its own, so the samples must be made at the rate the device runs
  // at.
  chain.sampleRate = kDeviceRate;
  chain.second = testing_support::SecondChannel::Noisy;
  chain.secondSnrDb = 10;
  const Bytes tape = testing_support::ChannelTape(kSeed);
  const testing_support::ChannelRecording recording =
      testing_support::RecordThroughChannel(tape, chain);
  // record is run below without --channels, and the interleaved frames are written to the deck as
  // they are.
  ASSERT_EQ(recording.channels, 2);
  std::vector<std::int16_t> samples;
  for (const float f : recording.frames) {
    // Full scale is clamped because 1.0 scales to 32768, one more than 16 bits hold, and becomes
    // 32767; -1.0 gives -32768, which fits.
    samples.push_back(
        static_cast<std::int16_t>(std::clamp(std::lround(f * 32768.0f), -32768L, 32767L)));
  }
  DeckPlays(samples);

  const Outcome recorded = Device({"record", "--device", "tallowin_deck", "--stop-after-silence",
                                   "1", "-o", Path("got.m5"), "--keep", Path("kept.flac")});
  ASSERT_EQ(recorded.status, 0) << recorded.out << recorded.err;
  EXPECT_EQ(recorded.err, "");
  EXPECT_EQ(Blocks(Read("got.m5")), Blocks(tape));
  const std::size_t blocks = Blocks(tape).size();
  // Both counts must equal the tape's, so a block that is lost, extra or bad changes this text.
  EXPECT_NE(
      recorded.out.find(std::to_string(blocks) + " blocks: " + std::to_string(blocks) + " good"),
      std::string::npos)
      << recorded.out;

  // What was kept is what the deck played, then the silence the stop waited for; decoded
  // again, it gives the same tape.
  const Outcome again = Run({"decode", Path("kept.flac"), "-o", Path("again.m5"), "-q"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Read("again.m5"), Read("got.m5"));
}

TEST_F(DeviceTest, CtrlCStopsARecordingAndTheTapeIsWritten) {
  const Bytes tape = MakeTape("CTRLC", {256, 30, 2});
  DeckPlays(Signal(tape, kDeviceRate));
  testing_support::Process record(
      TALLOWIN_EXE,
      {"record", "--device", "tallowin_deck", "--channels", "1", "-o", Path("got.m5")}, dir_.path(),
      dir_.path(), {AlsaConfigPath()});
  // Nothing else stops it: the deck goes on playing silence once its file has ended.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for the listing's row of the fourth and last block, since a signal sent earlier could
  // cut the tape short. If the deadline passes, the signal is sent all the same and the checks
  // below fail.
  while (record.OutputSoFar().find("   4  D") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  record.Signal(SIGINT);
  const Outcome stopped = record.Wait();
  // Interrupting a recording is a normal end with status 0, unlike a decode, which ends with 130
  // on SIGINT.
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_EQ(stopped.err, "");
  EXPECT_EQ(Read("got.m5"), tape);
  EXPECT_NE(stopped.out.find("4 blocks: 4 good"), std::string::npos) << stopped.out;
}

TEST_F(DeviceTest, ASilenceStopsItAndTheTapeIsNamedAfterItsHeaderNeverReplacingAFile) {
  const Bytes tape = MakeTape("ODD/NAME", {100, 5});
  DeckPlays(Signal(tape, kDeviceRate));
  // No -o is given, so the tape's name comes from its header and has no folder; the shell changes
  // into the test's folder first. The slash in ODD/NAME becomes an underscore, which keeps it a
  // single file name.
  const std::string record = "cd " + Quoted(dir_.path()) + " && " + AlsaConfigPath() +
                             " \"$T\" record --device tallowin_deck --channels 1 "
                             "--stop-after-silence 0.5";
  const Outcome first = Shell(record);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Read("ODD_NAME.m5"), tape);
  EXPECT_NE(first.out.find("tape: ODD_NAME.m5\n"), std::string::npos) << first.out;

  Write("ODD_NAME.m5", Bytes{1, 2, 3});
  // The destination is known only once the header has been read, so this refusal comes during the
  // recording and not before it.
  const Outcome refused = Shell(record + " --keep take.wav");
  EXPECT_EQ(refused.status, 1);
  EXPECT_ONE_LINE_WITH(refused.err, "ODD_NAME.m5\", which exists: --force (-f) replaces it");
  EXPECT_EQ(Read("ODD_NAME.m5"), (Bytes{1, 2, 3}));
  // The recording stopped at the header that named it, and is kept up to there.
  const Outcome kept = Run({"decode", Path("take.wav"), "-o", Path("other.m5"), "-q"});
  // Fatal, because front() on an empty list is undefined.
  ASSERT_FALSE(Blocks(Read("other.m5")).empty()) << kept.err;
  EXPECT_EQ(Blocks(Read("other.m5")).front(), Blocks(tape).front());

  // Each run opens deck.raw afresh, so the same tape plays again from its start.
  const Outcome forced = Shell(record + " --force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Read("ODD_NAME.m5"), tape);
}

TEST_F(DeviceTest, SecondsCountFramesRecorded) {
  DeckPlays(Signal(MakeTape("SECONDS", {256}), kDeviceRate));
  const Outcome recorded =
      Device({"record", "--device", "tallowin_deck", "--channels", "1", "--seconds", "2.5", "-o",
              Path("got.m5"), "--keep", Path("kept.wav"), "-q"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.out, "");
  const Bytes kept = Read("kept.wav");
  // Guards the unsigned subtraction below, which would wrap round for a file shorter than its
  // header.
  ASSERT_GE(kept.size(), std::size_t{tape::kWaveHeaderSize});
  // 2.5 s at 48000 frames a second is 120000 frames, each one channel of two bytes: 240000 bytes
  // after the header.
  EXPECT_EQ(kept.size() - tape::kWaveHeaderSize, std::size_t{2 * 120000});
}

TEST_F(DeviceTest, ADeviceThatDoesNotExistIsOneLine) {
  Write("game.m5", MakeTape("NONE", {1}));
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  // Neither configuration file defines tallowin_nowhere. The whole of standard error is compared,
  // so a message from ALSA itself beside the program's line would fail the test.
  for (const Case& c :
       {Case{{"record", "--device", "tallowin_nowhere", "-o", Path("x.m5")},
             "tallowin: Cannot open the sound device \"tallowin_nowhere\" for recording. There is "
             "no such device (arecord -L and aplay -L list them)\n"},
        Case{{"play", Path("game.m5"), "--device", "tallowin_nowhere"},
             "tallowin: Cannot open the sound device \"tallowin_nowhere\" for playing. There is no "
             "such device (arecord -L and aplay -L list them)\n"}}) {
    const Outcome failed = Device(c.arguments);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, c.line);
    EXPECT_FALSE(testing_support::FileExists(Path("x.m5")));
  }
}

}  // namespace
