// A side's programs at the command line: written one image each into a folder (decode --split,
// convert --split), and listed by info. Which blocks make a program, and its name, is the
// engine's (convert/TapePrograms); here they are only given paths, checked, written and shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TapeKind.h"

namespace cli {

// Writes each program of tape (".m5" bytes) as folder/NAME.m5 (or .cas), the folder made when
// missing. Every file is checked first (existing ones kept unless force, none over a source)
// and all take their names together. Warnings (blocks a .cas cannot hold) are appended.
// Returns the paths written, in tape order.
std::vector<std::string> WriteProgramFiles(const std::string& command,
                                           const std::vector<std::uint8_t>& tape,
                                           const std::string& folder, convert::TapeKind kind,
                                           const std::vector<std::string>& sources, bool force,
                                           std::vector<std::string>& warnings);

// info's list of the programs: lines for the text (empty for a tape without blocks) and the
// array for JSON.
std::string ProgramLines(const std::vector<std::uint8_t>& tape);
nlohmann::ordered_json ProgramsJson(const std::vector<std::uint8_t>& tape);

}  // namespace cli
