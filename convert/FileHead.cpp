#include "FileHead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace convert {
namespace {

// Reads from the file's start with pread, so that standard input is left where it stands.
std::vector<std::uint8_t> HeadOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::vector<std::uint8_t> head(kFileKindBytes);
  std::size_t have = 0;
  while (have < head.size()) {
    const ssize_t got =
        ::pread(fd, head.data() + have, head.size() - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  head.resize(have);
  return head;
}

}  // namespace

std::vector<std::uint8_t> ReadFileHead(const std::string& path) {
  if (path == "-") return HeadOf(STDIN_FILENO);
  // Non-blocking, so that opening a FIFO with no writer does not hold the run here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::vector<std::uint8_t> head = HeadOf(fd);
  ::close(fd);
  return head;
}

FileKind FileKindAt(const std::string& path) {
  return KindOfFile(path == "-" ? std::string_view() : std::string_view(path), ReadFileHead(path));
}

std::optional<FileKind> ExistingFileKind(const std::string& path) {
  struct stat st;
  if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileKindAt(path);
}

}  // namespace convert
