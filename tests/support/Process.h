// A program run as a real process, the way a script runs it: standard input empty, standard
// output and error captured, and an environment without a display.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

class Process {
 public:
  // Starts program with arguments. Its environment is this one without DISPLAY,
  // WAYLAND_DISPLAY, QT_QPA_PLATFORM, TMPDIR and LD_DEBUG, then TMPDIR=tmpdir, then extra
  // ("NAME=value"). Standard output and error go to files in outputDir.
  Process(const std::string& program, const std::vector<std::string>& arguments,
          const std::string& tmpdir, const std::string& outputDir,
          const std::vector<std::string>& extra = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits for it to end. A process that cannot start or does not exit normally fails the test.
  Outcome Wait();
  // Sends it signal (as Ctrl-C sends SIGINT), while it runs.
  void Signal(int signal);
  // What it has written to standard output so far.
  std::string OutputSoFar() const;

 private:
  pid_t pid_ = -1;
  std::string program_;
  std::string out_;
  std::string err_;
};

inline Outcome RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& tmpdir, const std::string& outputDir,
                          const std::vector<std::string>& extra = {}) {
  return Process(program, arguments, tmpdir, outputDir, extra).Wait();
}

}  // namespace testing_support
