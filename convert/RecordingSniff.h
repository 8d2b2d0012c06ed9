// Tells a recording from a tape by its first bytes, so that a recording handed to "m5 to wave"
// is refused before anything is written, instead of being synthesised byte by byte into a
// recording of noise many times its size.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace convert {

enum class RecordingKind { NotARecording, Wave, Flac, Aiff, Ogg, Mp3 };

// How many leading bytes SniffRecording needs to decide.
inline constexpr std::size_t kSniffBytes = 12;

// What the leading bytes say: RIFF (or RF64) with WAVE, fLaC, FORM with AIFF or AIFC, OggS, or
// an MP3's ID3 tag. Fewer bytes than a signature needs are no recording of that kind.
RecordingKind SniffRecording(std::span<const std::uint8_t> head);

// The same for the file at path. A file that cannot be opened or read is no recording here:
// whoever opens it next says why; nor is anything but a regular file, which is left unread.
RecordingKind SniffRecordingFile(const std::string& path);

// "WAVE", "FLAC", "AIFF", "Ogg", "MP3".
const char* RecordingKindText(RecordingKind kind);

}  // namespace convert
