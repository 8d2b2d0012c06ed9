// What a file is, from its name and its leading bytes alone: every front end asks this before
// it reads a file as a tape or a recording, or writes over one, so that they never disagree.
// An ".m5" has no header of its own, so a tape is what is not a recording: the recordings are
// told by their signatures first, and only then does the name say tape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace convert {

enum class FileKind {
  Unknown,   // a name that says no tape, and bytes that say no recording
  M5Tape,    // named ".m5", or no name known and some bytes that are no recording
  CasTape,   // beginning with SORDM5, or named ".cas"
  Wave,      // RIFF ... WAVE
  RifxWave,  // RIFX ... WAVE, the big-endian WAVE
  Rf64Wave,  // RF64 ... WAVE, the WAVE beyond 4 GiB
  Wave64,    // Sony Wave64: the RIFF and WAVE GUIDs
  Aiff,      // FORM ... AIFF or AIFC
  Flac,      // fLaC
  Ogg,       // an Ogg page: Vorbis, Opus, FLAC in Ogg
  SunAu,     // .snd: Sun and NeXT audio
  Caf,       // Apple's Core Audio Format
  Mp3,       // an ID3v2 tag, or two MPEG audio frame headers one frame apart
};

// The longest MPEG audio frame: Layer II of MPEG 2.5 at 160 kbit/s and 8000 Hz, padded.
inline constexpr std::size_t kLongestMpegFrame = 2881;
// The leading bytes KindOfFile needs to decide every kind: an MPEG frame's header is told from
// a tape's first bytes only by the header that follows the frame.
inline constexpr std::size_t kFileKindBytes = kLongestMpegFrame + 4;

// name is the file's name as given (only its ending is read); an empty name is a file without
// one, standard input. head is the file's first bytes, kFileKindBytes of them where it has
// that many; fewer bytes than a signature needs are not that signature.
FileKind KindOfFile(std::string_view name, std::span<const std::uint8_t> head);

bool IsRecording(FileKind kind);
bool IsTapeImage(FileKind kind);

// For messages: ".m5 tape image", "WAVE", "MP3", ...; "" for Unknown.
const char* FileKindText(FileKind kind);

}  // namespace convert
