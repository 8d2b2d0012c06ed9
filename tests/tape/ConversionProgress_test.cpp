// The exact conversions with a Progress: the fraction they tell, the same bytes as without one,
// and a stop (a throw from the callback) that leaves an existing destination as it was with no
// temporary beside it, also while a named pipe keeps the run waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Progress.h"
#include "RandomTapes.h"
#include "TapeConvert.h"
#include "TestFiles.h"

namespace {

using testing_support::Bytes;
using testing_support::FolderEntries;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::int32_t kRate = 44100;

struct Stop {};

enum class Direction { M5ToWave, WaveToM5 };

const char* Name(Direction direction) {
  return direction == Direction::M5ToWave ? "m5 to wave" : "wave to m5";
}

// A run in one direction: its source and an existing destination in a folder of its own, the
// intermediate files in another.
class Conversion {
 public:
  explicit Conversion(Direction direction) : direction_(direction) {
    std::mt19937 random(2112);
    tape_ = testing_support::WellFormedTape(random, 3000);
    WriteFile(in_ / "tape.m5", tape_);
    tape::M5ToWave(in_ / "tape.m5", in_ / "tape.wav", false, kRate);
    WriteFile(Destination(), kOldDestination);
  }

  std::string Source() const {
    return in_ / (direction_ == Direction::M5ToWave ? "tape.m5" : "tape.wav");
  }
  std::string Destination() const { return out_ / "destination"; }
  std::string OutFolder() const { return out_.path(); }
  const Bytes& Tape() const { return tape_; }

  void Convert(const std::string& source, tape::Progress progress) const {
    if (direction_ == Direction::M5ToWave) {
      tape::M5ToWave(source, Destination(), false, kRate, std::move(progress));
    } else {
      tape::WaveToM5(source, Destination(), false, temp_.path(), std::move(progress));
    }
  }
  void ConvertPlain(const std::string& destination) const {
    if (direction_ == Direction::M5ToWave) {
      tape::M5ToWave(Source(), destination, false, kRate);
    } else {
      tape::WaveToM5(Source(), destination, false, temp_.path());
    }
  }

  // The destination as it was, and nothing beside it.
  void ExpectUntouched() const {
    EXPECT_EQ(ReadFile(Destination()), kOldDestination);
    EXPECT_EQ(FolderEntries(OutFolder()), std::vector<std::string>{"destination"});
  }

  inline static const Bytes kOldDestination{'k', 'e', 'e', 'p'};

 private:
  Direction direction_;
  TempDir in_, out_, temp_;
  Bytes tape_;
};

class ConversionProgressTest : public testing::TestWithParam<Direction> {};

TEST_P(ConversionProgressTest, RisesToTheEndAndWritesWhatThePlainCallWrites) {
  Conversion run(GetParam());
  std::vector<double> told;
  run.Convert(run.Source(), tape::Progress([&told](double f) { told.push_back(f); }));

  TempDir plain;
  run.ConvertPlain(plain / "plain");
  EXPECT_EQ(ReadFile(run.Destination()), ReadFile(plain / "plain"));
  if (GetParam() == Direction::WaveToM5) {
    EXPECT_EQ(ReadFile(run.Destination()), run.Tape());
  }

  ASSERT_GE(told.size(), 3u);
  EXPECT_LT(told.front(), 0.01);
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i], told[i - 1]) << i;
  EXPECT_NEAR(told.back(), 1.0, 1e-9);
  EXPECT_EQ(FolderEntries(run.OutFolder()), std::vector<std::string>{"destination"});
}

// A stop at the first report, half way, and in the last part of the run (for "wave to m5" its
// last stage, which writes the destination).
TEST_P(ConversionProgressTest, StopLeavesTheDestinationAsItWas) {
  for (const double at : {0.0, 0.5, 0.97}) {
    SCOPED_TRACE(std::string(Name(GetParam())) + " stopped at " + std::to_string(at));
    Conversion run(GetParam());
    bool stopped = false;
    EXPECT_THROW(run.Convert(run.Source(), tape::Progress([&](double f) {
                               if (f >= at) {
                                 stopped = true;
                                 throw Stop();
                               }
                             })),
                 Stop);
    EXPECT_TRUE(stopped);
    run.ExpectUntouched();
  }
}

// A named pipe that gives nothing: held open by a writer that stays silent, or with no writer at
// all. The run waits, the callback gets its chances, and a stop ends it.
TEST_P(ConversionProgressTest, StopWhileANamedPipeGivesNothing) {
  for (const bool writer : {true, false}) {
    SCOPED_TRACE(std::string(Name(GetParam())) + (writer ? ", silent writer" : ", no writer"));
    Conversion run(GetParam());
    TempDir pipes;
    const std::string fifo = pipes / "slow";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // O_RDWR opens a pipe at once on Linux: a writer that never writes.
    const int held = writer ? ::open(fifo.c_str(), O_RDWR) : -1;
    if (writer) {
      ASSERT_GE(held, 0);
      ASSERT_EQ(::write(held, "\0\0", 2), 2);
    }

    // Should the run never give its callback a chance, this ends the pipe after a while so that
    // the test fails instead of hanging.
    std::atomic<bool> done = false;
    std::thread watchdog([&] {
      for (int i = 0; i < 200 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (done) return;
      const int end = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (end >= 0) ::close(end);
    });

    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(run.Convert(fifo, tape::Progress([&calls](double) {
                               if (++calls == 3) throw Stop();
                             })),
                 Stop);
    const auto waited = std::chrono::steady_clock::now() - start;
    done = true;
    watchdog.join();
    if (held >= 0) ::close(held);
    EXPECT_LT(waited, std::chrono::seconds(5));
    run.ExpectUntouched();
  }
}

// A named pipe whose writer comes late and then gives the whole source: the run waits for it and
// writes what it writes from the file.
TEST_P(ConversionProgressTest, APipeWhoseWriterComesLateGivesWhatTheFileGives) {
  ::signal(SIGPIPE, SIG_IGN);
  Conversion run(GetParam());
  TempDir pipes;
  const std::string fifo = pipes / "late";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Bytes source = ReadFile(run.Source());
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t done = 0; done < source.size();) {
      const ssize_t n = ::write(fd, source.data() + done, source.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  int waits = 0;
  run.Convert(fifo, tape::Progress([&waits](double) { ++waits; }));
  writer.join();
  EXPECT_GE(waits, 2);

  TempDir plain;
  run.ConvertPlain(plain / "plain");
  EXPECT_EQ(ReadFile(run.Destination()), ReadFile(plain / "plain"));
  EXPECT_EQ(FolderEntries(run.OutFolder()), std::vector<std::string>{"destination"});
}

INSTANTIATE_TEST_SUITE_P(BothDirections, ConversionProgressTest,
                         testing::Values(Direction::M5ToWave, Direction::WaveToM5),
                         [](const testing::TestParamInfo<Direction>& info) {
                           return info.param == Direction::M5ToWave ? "M5ToWave" : "WaveToM5";
                         });

}  // namespace
