// Files for tests, fuzz targets and benchmarks: a private temporary directory that is removed
// afterwards, and whole-file reads and writes. Failures throw std::runtime_error, which a test
// reports and a fuzz target turns into a crash.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  // A new directory below $TMPDIR (or /tmp) whose name starts with prefix.
  explicit TempDir(const std::string& prefix = "tallowin-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
// True for anything at path, a dangling symbolic link included.
bool FileExists(const std::string& path);
// The names in a folder, sorted: a temporary left beside a destination shows here.
std::vector<std::string> FolderEntries(const std::string& folder);

}  // namespace testing_support
