#include "RecordingSniff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace convert {
namespace {

bool HasAt(std::span<const std::uint8_t> head, std::size_t offset, std::string_view letters) {
  if (head.size() < offset + letters.size()) return false;
  return std::equal(letters.begin(), letters.end(), head.begin() + offset,
                    [](char letter, std::uint8_t byte) { return std::uint8_t(letter) == byte; });
}

}  // namespace

RecordingKind SniffRecording(std::span<const std::uint8_t> head) {
  if ((HasAt(head, 0, "RIFF") || HasAt(head, 0, "RF64")) && HasAt(head, 8, "WAVE")) {
    return RecordingKind::Wave;
  }
  if (HasAt(head, 0, "fLaC")) return RecordingKind::Flac;
  if (HasAt(head, 0, "FORM") && (HasAt(head, 8, "AIFF") || HasAt(head, 8, "AIFC"))) {
    return RecordingKind::Aiff;
  }
  if (HasAt(head, 0, "OggS")) return RecordingKind::Ogg;
  if (HasAt(head, 0, "ID3")) return RecordingKind::Mp3;
  return RecordingKind::NotARecording;
}

RecordingKind SniffRecordingFile(const std::string& path) {
  // Non-blocking, so that a pipe or device with nothing to give does not hold the run here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return RecordingKind::NotARecording;
  // Only a regular file can be read twice: the bytes of a pipe taken here would be missing
  // from the conversion that reads it next.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return RecordingKind::NotARecording;
  }
  std::uint8_t head[kSniffBytes];
  std::size_t have = 0;
  while (have < sizeof head) {
    const ssize_t got = ::read(fd, head + have, sizeof head - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return SniffRecording(std::span<const std::uint8_t>(head, have));
}

const char* RecordingKindText(RecordingKind kind) {
  switch (kind) {
    case RecordingKind::Wave:
      return "WAVE";
    case RecordingKind::Flac:
      return "FLAC";
    case RecordingKind::Aiff:
      return "AIFF";
    case RecordingKind::Ogg:
      return "Ogg";
    case RecordingKind::Mp3:
      return "MP3";
    case RecordingKind::NotARecording:
      break;
  }
  return "";
}

}  // namespace convert
