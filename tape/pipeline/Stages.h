// The three stages of "wave to m5" as complete passes from one file to the next, thin wrappers
// around the streaming Demodulator, Framer and BlockExtractor.
//
// Each opens its source before it creates its destination, so a source that cannot be opened
// leaves nothing created; processes the whole source; and closes both. The destination is
// created with the given options and is refused, before anything is truncated, when it is the
// source under any name. Given a Progress, each tells it the fraction of its source read after
// every chunk, as its pass, and lets it stop the stage (Progress.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FileStream.h"
#include "Progress.h"

namespace tape {

// Stages 1 and 2 take their input in chunks of this size, through one buffer each; each stage
// tells its progress after every chunk.
inline constexpr std::size_t kChunkBytes = 16384;
// The files are read this much at a time into that buffer, as cat reads: with a call into the
// system for every chunk, the calls cost a fifth of the conversion.
inline constexpr std::size_t kReadBytes = 8 * kChunkBytes;

// Stage 1: the recording at source demodulated into a bit file.
void WaveToBits(const std::string& source, const std::string& destination, bool inverted,
                const FileStream::CreateOptions& options = {});
void WaveToBits(const std::string& source, const std::string& destination, bool inverted,
                const FileStream::CreateOptions& options, Progress& progress);

// Stage 2: the bit file at source framed into a byte file.
void BitsToBytes(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options = {});
void BitsToBytes(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options, Progress& progress);

// Stage 3: the blocks of the byte file at source copied into an ".m5" file. Memory for the
// whole byte file is taken first, Error("Out of memory") when it cannot be; the file is then
// read into it and scanned a stretch at a time, each stretch's pages given back once scanned,
// so that what is in use does not grow with the file.
// Both return how many bytes of blocks the tape holds: 0 when none was found.
std::uint64_t BytesToTape(const std::string& source, const std::string& destination,
                          const FileStream::CreateOptions& options = {});
std::uint64_t BytesToTape(const std::string& source, const std::string& destination,
                          const FileStream::CreateOptions& options, Progress& progress);

}  // namespace tape
