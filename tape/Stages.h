// The three stages of "wave to m5" as complete passes from one file to the next, thin wrappers
// around the streaming Demodulator, Framer and BlockExtractor.
//
// Each opens its source before it creates its destination, so a source that cannot be opened
// leaves nothing created; processes the whole source; and closes both. The destination is
// created with the given options and is refused, before anything is truncated, when it is the
// source under any name.
#pragma once

#include <string>

#include "tape/FileStream.h"

namespace tape {

// Stage 1: the recording at source demodulated into a bit file.
void WaveToBits(const std::string& source, const std::string& destination, bool inverted,
                const FileStream::CreateOptions& options = {});

// Stage 2: the bit file at source framed into a byte file.
void BitsToBytes(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options = {});

// Stage 3: the blocks of the byte file at source copied into an ".m5" file. The byte file is
// loaded whole; when memory runs out, Error("Out of memory").
void BytesToTape(const std::string& source, const std::string& destination,
                 const FileStream::CreateOptions& options = {});

}  // namespace tape
