// The commands on tape images alone, which need no decoder: encode, convert, and info of a tape.
#pragma once

#include <string>

#include "CliArguments.h"
#include "FileReport.h"

namespace cli {

// Whether info should read path as a tape image rather than a recording: what FileKindAt says.
// What it does not know goes to the recording reader, which reads more than it knows.
bool LooksLikeTape(const std::string& path);

// Every block of the tape: type, length, checksum, header fields; totals.
FileReport TapeInfo(const std::string& path);

int RunEncode(const EncodeArguments& arguments);
int RunConvert(const ConvertArguments& arguments);

}  // namespace cli
