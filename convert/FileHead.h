// The leading bytes of a file on disk, for KindOfFile: the one place a front end's question
// "what is this file" touches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileKind.h"

namespace convert {

// Up to kFileKindBytes from the start of the file at path. Only a regular file is read, since
// only it can be read again from its start by whoever reads it next (a pipe or a device
// gives nothing here). "-" is standard input, read where it stands without moving it. A file
// that cannot be opened or read gives nothing: whoever opens it next says why.
std::vector<std::uint8_t> ReadFileHead(const std::string& path);

// KindOfFile of path's name (none for "-") and ReadFileHead(path).
FileKind FileKindAt(const std::string& path);

// FileKindAt for a regular file that is there (through links), for what a destination would
// replace; nothing where there is none, since a name alone replaces nothing.
std::optional<FileKind> ExistingFileKind(const std::string& path);

}  // namespace convert
