/*
 * Runs a program with empty input and with output and errors going to files, which a test can read
 * during the run or after it. The constructor starts it and Wait collects the exit status and both
 * texts. A pid_ above 0 means a child still to be waited for, so Wait or else the destructor reaps
 * it.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "TestFiles.h"

extern char** environ;

namespace testing_support {
namespace {

// The "=" belongs to each name, so that TMPDIR=/x matches but TMPDIRS=/x does not.
bool Removed(const char* entry) {
  for (const char* name :
       {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "TMPDIR=", "LD_DEBUG="}) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

// The pointers lead into the caller's strings, which must outlive them unchanged. The null at the
// end is how posix_spawn finds the end of a list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& tmpdir, const std::string& outputDir,
                 const std::vector<std::string>& extra)
    : program_(program) {
  // Several may run at once, each with files of its own.
  static std::atomic<int> count{0};
  const std::string name = outputDir + "/process-" + std::to_string(count++);
  out_ = name + ".out";
  err_ = name + ".err";

  std::vector<std::string> environment = {"TMPDIR=" + tmpdir};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Removed(*entry)) environment.push_back(*entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<std::string> command = {program};
  command.insert(command.end(), arguments.begin(), arguments.end());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                                  Pointers(command).data(), Pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno. With pid_ at -1 the other
  // methods leave the process alone.
  if (spawned != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
  }
}

Process::~Process() {
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void Process::Signal(int signal) {
  if (pid_ > 0 && ::kill(pid_, signal) != 0) {
    ADD_FAILURE() << "cannot signal " << program_ << ": " << std::strerror(errno);
  }
}

std::string Process::OutputSoFar() const {
  return Text(ReadFile(out_));
}

Outcome Process::Wait() {
  Outcome outcome;
  if (pid_ <= 0) return outcome;
  int status = 0;
  const pid_t waited = ::waitpid(pid_, &status, 0);
  // Cleared even after a failure, so a later Signal cannot reach another process that was given
  // the same number.
  pid_ = -1;
  // A child ended by a signal counts as a failure too, but its output is still read below.
  if (waited <= 0 || !WIFEXITED(status)) {
    ADD_FAILURE() << program_ << " did not exit normally (wait status " << status << ")";
  } else {
    outcome.status = WEXITSTATUS(status);
  }
  outcome.out = Text(ReadFile(out_));
  outcome.err = Text(ReadFile(err_));
  return outcome;
}

}  // namespace testing_support
