/*
 * Carries text to the standard streams and to files, with a different answer to failure for each.
 * Standard output throws, standard error gives up silently, and a listing stops quietly when its
 * reader has gone. The write loops share one pattern: a write may take only part of the text, so
 * they advance by what was taken and try again after an interrupting signal.
 */
#include "StandardStreams.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Errors.h"

namespace cli {
namespace {

// Standard error is the last place a message can go: a failure to write there has nowhere to
// be reported, so it is the one write whose result only ends the attempt.
void WriteStandardError(const std::string& text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t put = ::write(STDERR_FILENO, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

}  // namespace

void WriteStandardOutput(std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw tape::Error("Cannot write to standard output. " + tape::SystemCause(errno));
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

void ListingSink::Write(std::string_view text) {
  // Once set, this stays set: later lines are dropped without a call to beforeWrite_ or a write.
  if (readerGone_) return;
  if (beforeWrite_) beforeWrite_();
  const int fd = toStandardError_ ? STDERR_FILENO : STDOUT_FILENO;
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      // EPIPE is returned only where SIGPIPE is ignored, blocked or handled; by default the signal
      // ends the process first. On standard error any failure but EINTR ends the listing, not just
      // this one.
      if (errno == EPIPE || toStandardError_) {
        // Nobody reads any more: the listing ends, the work goes on.
        readerGone_ = true;
        return;
      }
      throw tape::Error("Cannot write to standard output. " + tape::SystemCause(errno));
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

namespace {

// For "-" both notSameAs and batch go unused: standard output has no name to take at the end and
// replaces no file.
tape::FileStream OpenSink(const std::string& path, const std::vector<tape::FileId>& notSameAs,
                          tape::ReplacementBatch* batch) {
  if (path == "-") return tape::FileStream::StandardOutput();
  tape::FileStream::CreateOptions options;
  options.notSameAs = notSameAs;
  options.batch = batch;
  return tape::FileStream::Create(path, options);
}

}  // namespace

FileSink::FileSink(const std::string& path, const std::vector<tape::FileId>& notSameAs,
                   tape::ReplacementBatch* batch)
    : file_(OpenSink(path, notSameAs, batch)) {}

void FileSink::Write(std::string_view text) {
  file_.Write(text.data(), text.size());
}

void FileSink::Close() {
  file_.Close();
}

void WriteErrorLine(const std::string& line) {
  WriteStandardError(line + "\n");
}

void Warn(const std::string& line) {
  WriteStandardError("tallowin: warning: " + line + "\n");
}

void Complain(const std::string& line) {
  WriteStandardError("tallowin: " + line + "\n");
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

bool StandardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

std::vector<tape::FileId> FileIdsOf(const std::vector<std::string>& paths) {
  std::vector<tape::FileId> ids;
  for (const std::string& path : paths) {
    struct stat st;
    // Paths that stat cannot reach are skipped, so the result may be shorter than paths and its
    // positions don't match theirs. stat follows symbolic links, so a link yields the identity of
    // the file it points to.
    if (path != "-" && ::stat(path.c_str(), &st) == 0) ids.push_back({st.st_dev, st.st_ino});
  }
  return ids;
}

}  // namespace cli
