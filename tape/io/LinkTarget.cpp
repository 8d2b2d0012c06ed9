#include "LinkTarget.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Errors.h"
#include "FileStream.h"

namespace tape {
namespace {

// Linux follows at most this many links in one name (MAXSYMLINKS): a longer chain could not
// be opened either.
constexpr int kMostLinksFollowed = 40;

// The folder part of path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadLink(const std::string& named, const std::string& link) {
  std::vector<char> target(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) throw FileError(FileError::Action::Create, named, errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      return std::string(target.data(), static_cast<std::size_t>(n));
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::string LinkTarget(const std::string& path) {
  std::string reached = path;
  // A loop is known by meeting a link it has already followed, whatever name led to it.
  std::vector<FileId> followed;
  for (;;) {
    struct stat st;
    if (::lstat(reached.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return reached;
    const FileId link{st.st_dev, st.st_ino};
    if (std::find(followed.begin(), followed.end(), link) != followed.end()) {
      throw FileError(
          FileError::Action::Create, path,
          "Its symbolic links lead round in a loop at \"" + AbsolutePath(reached) + "\"");
    }
    if (followed.size() == kMostLinksFollowed) {
      throw FileError(FileError::Action::Create, path, ELOOP);
    }
    followed.push_back(link);
    const std::string target = ReadLink(path, reached);
    if (target.empty()) throw FileError(FileError::Action::Create, path, ENOENT);
    reached = target.front() == '/' ? target : FolderOf(reached) + target;
  }
}

}  // namespace tape
