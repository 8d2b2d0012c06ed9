// One catch at the edge: a usage error is status 2, any other failure status 1 with its one
// line; a command that ran says 0 or 3 itself.
#include "CliProgram.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <variant>

#include "CliArguments.h"
#include "DeviceCommands.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "FileReport.h"
#include "Interrupts.h"
#include "JsonReport.h"
#include "RecordingCommands.h"
#include "ShelfCommand.h"
#include "StandardStreams.h"
#include "TapeCommands.h"
#include "TempDirectory.h"

namespace cli {
namespace {

FileReport Failed(const std::string& path, const std::exception& failure) {
  return FailedReport(path, failure.what());
}

// Standard input made seekable, so that info can look at its first bytes and then read it as a
// tape or a recording (FLAC and Ogg included): a pipe is copied into an unnamed temporary file.
void SpoolStandardInput() {
  // A seek that succeeds means the input is already a file, so it is left as it is, at its present
  // offset; a pipe or a terminal fails here and goes on to be copied.
  if (::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) return;
  std::string name = tape::GetTempDirectory() + "tallowin-stdin-XXXXXX";
  // mkstemp replaces the X's in name with the real ending. The unlink that follows takes the name
  // away at once, so the space is freed when the last descriptor closes, however the program ends.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw tape::FileError(tape::FileError::Action::Create, name, errno);
  ::unlink(name.c_str());
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is saved first because close may overwrite it.
      const int error = errno;
      ::close(fd);
      throw tape::FileError(tape::FileError::Action::Read, "-", error);
    }
    if (got == 0) break;
    // write may take less than it was given: if got is 65536 and the first call takes 40000, the
    // next one starts at buffer + 40000 with 25536 left.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(fd, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being tried
      // forever.
      if (put <= 0) {
        const int error = put < 0 ? errno : ENOSPC;
        ::close(fd);
        throw tape::FileError(tape::FileError::Action::Write, name, error);
      }
      done += put;
    }
  }
  // The copy ended at the end of the file, so it is rewound before it takes the place of
  // descriptor 0. The duplicate keeps the file open after fd is closed.
  if (::lseek(fd, 0, SEEK_SET) != 0 || ::dup2(fd, STDIN_FILENO) < 0) {
    const int error = errno;
    ::close(fd);
    throw tape::FileError(tape::FileError::Action::Read, "-", error);
  }
  ::close(fd);
}

int RunInfo(const InfoArguments& arguments) {
  if (std::count(arguments.files.begin(), arguments.files.end(), "-") > 1) {
    throw UsageError(
        "tallowin info: standard input (-) can be read only once (see 'tallowin "
        "info --help')");
  }
  // This has to come before the loop below, whose look at the first bytes would otherwise use up a
  // pipe's data.
  if (std::find(arguments.files.begin(), arguments.files.end(), "-") != arguments.files.end()) {
    SpoolStandardInput();
  }
  // Reports keep the order of the command line although recordings are handled together
  // afterwards. For a.wav, b.cas, c.wav, with only the second taken for a tape, recordingSlots is
  // {0, 2} and found[1] lands in reports[2].
  std::vector<std::optional<FileReport>> reports(arguments.files.size());
  std::vector<std::string> recordings;
  std::vector<std::size_t> recordingSlots;
  for (std::size_t i = 0; i < arguments.files.size(); ++i) {
    const std::string& path = arguments.files[i];
    if (!LooksLikeTape(path)) {
      recordings.push_back(path);
      recordingSlots.push_back(i);
      continue;
    }
    // A tape that fails becomes a report of its own, so the remaining files are still looked at.
    try {
      reports[i] = TapeInfo(path);
    } catch (const std::exception& failure) {
      reports[i] = Failed(path, failure);
    }
  }
  std::optional<FileReport> merged;
  if (!recordings.empty()) {
    std::vector<FileReport> found = RecordingsInfo(recordings, merged);
    // RecordingsInfo must return one report per recording, in the order given: the loop over
    // reports below dereferences every slot without a check.
    for (std::size_t k = 0; k < found.size(); ++k) reports[recordingSlots[k]] = std::move(found[k]);
  }

  int status = kExitDone;
  std::string text;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  auto add = [&](const FileReport& report) {
    status = WorseStatus(status, report.status);
    if (!report.error.empty()) Complain(report.error);
    if (!report.text.empty()) text += (text.empty() ? "" : "\n") + report.text;
    list.push_back(report.json);
  };
  for (const auto& report : reports) add(*report);
  if (merged) add(*merged);

  if (arguments.json) {
    // A single report is written as a bare object, several as an array; merged counts as one more
    // entry.
    const nlohmann::ordered_json& document = list.size() == 1 ? list.front() : list;
    WriteStandardOutput(report::JsonText(document));
  } else {
    ListingSink(false, {}).Write(text);
  }
  return status;
}

// The terminal's width when standard output is one; else the width help is written for.
int OutputColumns() {
  constexpr int kPlainColumns = 80;
  struct winsize size {};
  // A terminal may answer with a width of 0, which also falls back to the plain width.
  if (::isatty(STDOUT_FILENO) == 1 && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0) {
    return size.ws_col;
  }
  return kPlainColumns;
}

int Run(const Command& command) {
  if (const auto* help = std::get_if<HelpText>(&command)) {
    WriteStandardOutput(WrapText(help->text, OutputColumns()));
    return kExitDone;
  }
  if (const auto* decode = std::get_if<DecodeArguments>(&command)) {
    return decode->each ? RunShelf(*decode) : RunDecode(*decode);
  }
  if (const auto* encode = std::get_if<EncodeArguments>(&command)) return RunEncode(*encode);
  if (const auto* info = std::get_if<InfoArguments>(&command)) return RunInfo(*info);
  if (const auto* record = std::get_if<RecordArguments>(&command)) return RunRecord(*record);
  if (const auto* play = std::get_if<PlayArguments>(&command)) return RunPlay(*play);
  // The last alternative is taken without a test: a type added to Command without a branch above
  // makes std::get throw, which ends as status 1.
  return RunConvert(std::get<ConvertArguments>(command));
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments) {
  InstallInterruptHandlers();
  try {
    const Command command = ParseCliArguments(arguments);
    return Run(command);
  } catch (const UsageError& usage) {
    // This handler must stand before the general one, since UsageError is a std::exception too. It
    // also receives the one RunInfo throws after parsing has succeeded.
    WriteErrorLine(usage.what());
    return kExitUsage;
  } catch (const std::exception& failure) {
    Complain(failure.what());
    return kExitFailed;
  }
}

}  // namespace cli
