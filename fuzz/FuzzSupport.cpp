#include "FuzzSupport.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "property does not hold: %s\n", what.c_str());
  std::abort();
}

std::uint32_t Input::U32() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
  return value;
}

Bytes Input::Rest(std::size_t limit) {
  const std::size_t n = used_ < size_ ? std::min(limit, size_ - used_) : 0;
  Bytes rest(data_ + used_, data_ + used_ + n);
  used_ += n;
  return rest;
}

Chunks::Chunks(std::span<const std::uint8_t> seedFrom, std::size_t maxChunk)
    : state_(0xcbf29ce484222325ull), maxChunk_(maxChunk) {
  for (const std::uint8_t byte : seedFrom) state_ = (state_ ^ byte) * 0x100000001b3ull;
}

std::size_t Chunks::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // Small chunks mostly, so that boundaries fall inside samples and frames often.
  const std::size_t limit = (z & 3) == 0 ? maxChunk_ : std::min<std::size_t>(maxChunk_, 8);
  return 1 + static_cast<std::size_t>((z >> 8) % limit);
}

namespace {

std::string MakeScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tallowin-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder");
  return pattern;
}

}  // namespace

const std::string& ScratchDir() {
  // Never destroyed, so that the removal at exit can still read it.
  static const std::string* const dir = [] {
    const auto* made = new std::string(MakeScratchDir());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace fuzz
