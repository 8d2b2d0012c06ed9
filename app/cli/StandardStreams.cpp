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

namespace {

// Writes all of text to fd; false when nobody reads it any more (the pipe's reader closed it).
// Any other failure throws, in the words of standard output.
bool WriteToReader(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) return false;
      throw tape::Error("Cannot write to standard output. " + tape::SystemCause(errno));
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool WriteStandardOutput(std::string_view text) {
  return WriteToReader(STDOUT_FILENO, text);
}

void ListingSink::Write(std::string_view text) {
  if (readerGone_) return;
  if (beforeWrite_) beforeWrite_();
  if (toStandardError_) {
    // The last place a message can go: a failure there only ends the listing.
    try {
      readerGone_ = !WriteToReader(STDERR_FILENO, text);
    } catch (const tape::Error&) {
      readerGone_ = true;
    }
    return;
  }
  // Nobody reads any more: the listing ends, the work goes on.
  readerGone_ = !WriteToReader(STDOUT_FILENO, text);
}

namespace {

std::optional<tape::FileStream> OpenSink(const std::string& path,
                                         const std::vector<tape::FileId>& notSameAs,
                                         tape::ReplacementBatch* batch) {
  if (path == "-") return std::nullopt;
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
  if (file_) {
    file_->Write(text.data(), text.size());
  } else if (!readerGone_) {
    readerGone_ = !WriteStandardOutput(text);
  }
}

void FileSink::Close() {
  if (file_) file_->Close();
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
    if (path != "-" && ::stat(path.c_str(), &st) == 0) ids.push_back({st.st_dev, st.st_ino});
  }
  return ids;
}

}  // namespace cli
