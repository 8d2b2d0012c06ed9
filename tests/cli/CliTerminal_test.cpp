// What a person at a terminal sees: the program run under a pseudo-terminal of a given width,
// its output read as the terminal would get it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CliFixtures.h"
#include "ProgressBar.h"

namespace {

using namespace cli_testing;

struct Screen {
  int status = -1;
  std::string bytes;  // everything written to the terminal
};

// Runs program with standard output and error on a terminal columns wide.
Screen RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            int columns, const std::string& folder) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  Screen screen;
  if (pid < 0) return screen;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the child has closed the terminal
    screen.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  screen.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return screen;
}

Screen RunOnTerminal(const std::vector<std::string>& arguments, int columns,
                     const std::string& folder) {
  return RunProgramOnTerminal(TALLOWIN_EXE, arguments, columns, folder);
}

// The pieces the terminal shows on one line before it is wiped or ended.
std::vector<std::string> Pieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 4, "\r\033[K") == 0) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      i += 3;
    } else if (bytes[i] == '\n' || bytes[i] == '\r') {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += bytes[i];
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::size_t Columns(const std::string& text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class Terminal : public ProgramTest {};

// In a narrow terminal the bar stays one line within the width, rewritten in place, with the
// time gone, the time left and the blocks found; the block lines still come whole.
TEST_F(Terminal, TheProgressBarFitsANarrowTerminal) {
  const Bytes tape = MakeTape("GAME", {256, 256, 256, 256, 256, 256, 120});
  Write("rec.wav", Wave(Signal(tape)));
  for (const int columns : {40, 80, 132}) {
    SCOPED_TRACE(columns);
    const Screen screen =
        RunOnTerminal({"decode", "rec.wav", "-o", "t.m5", "-f"}, columns, dir_.path());
    ASSERT_EQ(screen.status, 0) << screen.bytes;
    std::size_t bars = 0, blockLines = 0;
    for (const std::string& piece : Pieces(screen.bytes)) {
      if (piece.find("elapsed") != std::string::npos) {
        ++bars;
        EXPECT_LT(Columns(piece), static_cast<std::size_t>(columns)) << piece;
        EXPECT_NE(piece.find("left"), std::string::npos) << piece;
        EXPECT_NE(piece.find(" block"), std::string::npos) << piece;
      } else if (piece.find(" bytes  good") != std::string::npos) {
        ++blockLines;
      }
    }
    EXPECT_GE(bars, 1u) << screen.bytes;
    EXPECT_EQ(blockLines, 8u) << screen.bytes;
    // Each bar is wiped before the next line, never ended with a line break of its own.
    EXPECT_EQ(screen.bytes.find("left\r\n"), std::string::npos);
    EXPECT_EQ(Read("t.m5"), tape);
  }
}

// The bar asks the terminal's width each time it is drawn, so it follows a resize: the recording
// comes through a pipe that stalls, and the terminal grows from 40 to 100 columns meanwhile.
TEST_F(Terminal, TheProgressBarFollowsAResize) {
  const Bytes tape = MakeTape("GAME", {256, 256, 256, 256, 256, 256, 120});
  const Bytes wave = Wave(Signal(tape));
  const std::size_t third = wave.size() / 3;
  Write("head.wav", Bytes(wave.begin(), wave.begin() + static_cast<std::ptrdiff_t>(third)));
  Write("tail.wav", Bytes(wave.begin() + static_cast<std::ptrdiff_t>(third), wave.end()));
  struct winsize size {};
  size.ws_col = 40;
  size.ws_row = 24;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
    const std::string script = std::string("{ cat head.wav; sleep 1; cat tail.wav; } | ") +
                               TALLOWIN_EXE + " decode - -o t.m5 -f";
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string before, after;
  bool resized = false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    (resized ? after : before).append(buffer, static_cast<std::size_t>(got));
    if (!resized && before.find("elapsed") != std::string::npos) {
      size.ws_col = 100;
      ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
      resized = true;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << before << after;
  ASSERT_TRUE(resized) << before;
  for (const std::string& piece : Pieces(before)) {
    if (piece.find("elapsed") != std::string::npos) {
      EXPECT_LT(Columns(piece), 40u) << piece;
    }
  }
  std::size_t wide = 0;
  for (const std::string& piece : Pieces(after)) {
    if (piece.find("elapsed") == std::string::npos) continue;
    EXPECT_LT(Columns(piece), 100u) << piece;
    if (Columns(piece) >= 40 && piece.front() == '[') ++wide;
  }
  EXPECT_GE(wide, 1u) << after;
  EXPECT_EQ(Read("t.m5"), tape);
}

// Binary data is not written to a terminal, where it would garble the screen and be lost: one
// line saying where it can go, status 2, nothing written; --force writes it all the same, a pipe
// takes it with the terminal still on standard error, and text documents show as they are.
TEST_F(Terminal, BinaryDataIsNotWrittenToATerminal) {
  const Bytes tape = MakeTape("GAME", {256, 9});
  const Bytes wave = Wave(Signal(tape));
  Write("g.m5", tape);
  Write("rec.wav", wave);
  const struct {
    std::vector<std::string> arguments;
    const char* says;
    std::size_t bytes;  // written with --force, at least
  } cases[] = {
      {{"convert", "g.m5", "-"},
       "tallowin convert: not writing the tape, which is binary data, to a terminal: give a file "
       "as OUT or a pipe (--force writes it there all the same)",
       tape.size()},
      {{"convert", "g.m5", "-", "--cas"}, "give a file as OUT or a pipe", tape.size()},
      {{"encode", "g.m5", "-o", "-"},
       "tallowin encode: not writing the recording, which is binary data, to a terminal: give -o "
       "FILE or a pipe",
       wave.size()},
      {{"decode", "rec.wav", "-o", "-"},
       "tallowin decode: not writing the tape, which is binary data, to a terminal: give -o FILE",
       tape.size()},
      {{"decode", "rec.wav", "-o", "t.m5", "--picture", "-"},
       "not writing the picture, which is binary data, to a terminal: give --picture FILE",
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Screen refused = RunOnTerminal(c.arguments, 80, dir_.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_ONE_LINE_WITH(refused.bytes, c.says);
    EXPECT_FALSE(testing_support::FileExists(Path("t.m5")));

    std::vector<std::string> forced = c.arguments;
    forced.push_back("--force");
    const Screen written = RunOnTerminal(forced, 80, dir_.path());
    EXPECT_EQ(written.status, 0) << written.bytes;
    EXPECT_GE(written.bytes.size(), c.bytes);
    EXPECT_EQ(written.bytes.find("binary data"), std::string::npos);
    std::remove(Path("t.m5").c_str());
  }
  const Screen piped = RunProgramOnTerminal(
      "/bin/sh", {"-c", std::string(TALLOWIN_EXE) + " convert g.m5 - | wc -c"}, 80, dir_.path());
  EXPECT_EQ(piped.status, 0) << piped.bytes;
  EXPECT_NE(piped.bytes.find(std::to_string(tape.size())), std::string::npos) << piped.bytes;

  const struct {
    std::vector<std::string> arguments;
    const char* shows;
  } texts[] = {
      {{"decode", "rec.wav", "-o", "t.m5", "-f", "--report", "-"}, "\"blocks\": ["},
      {{"decode", "rec.wav", "-o", "t.m5", "-f", "--labels", "-"}, "block 1 H GAME"},
      {{"info", "g.m5"}, "3 blocks: 3 good"},
      {{"info", "--json", "g.m5"}, "\"kind\": \"tape\""},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(testing::PrintToString(t.arguments));
    const Screen screen = RunOnTerminal(t.arguments, 80, dir_.path());
    EXPECT_EQ(screen.status, 0) << screen.bytes;
    EXPECT_NE(screen.bytes.find(t.shows), std::string::npos) << screen.bytes;
  }
}

// The bar's line for any width: never as wide as the terminal, the label only where it fits.
TEST(ProgressLine, NeverWrapsAndDropsWhatDoesNotFit) {
  for (int columns = 1; columns <= 200; ++columns) {
    for (const double fraction : {0.0, 0.003, 0.5, 1.0}) {
      const std::string line =
          cli::ProgressLine(fraction, 75.4, 12, "side-a-the-long-name.wav", columns, 3);
      EXPECT_LT(Columns(line), static_cast<std::size_t>(std::max(columns, 2)))
          << columns << " " << fraction << " " << line;
    }
  }
  // The bar takes what the words leave of the width, less one column.
  EXPECT_EQ(cli::ProgressLine(0.5, 75, 1, "a.wav", 80, 0),
            "[################                ]  50% 1:15 elapsed, 1:15 left  1 block  a.wav");
  // Narrow: the words said shorter, to keep a bar; narrower still, the words alone.
  EXPECT_EQ(cli::ProgressLine(0.25, 30, 3, "a.wav", 50, 0),
            "[####            ]  25% 0:30, 1:30 left  3 blocks");
  EXPECT_EQ(cli::ProgressLine(0.25, 30, 3, "a.wav", 40, 0),
            " 25% 0:30 elapsed, 1:30 left  3 blocks");
  EXPECT_EQ(cli::ProgressLine(0, 3725, 2, "-", 60, 1), "/ 1:02:05 elapsed  2 blocks  -");
}

}  // namespace
