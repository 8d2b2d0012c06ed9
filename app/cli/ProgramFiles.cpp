/*
 * Splits a tape's bytes into programs and either writes each to its own file or describes them as
 * text or JSON. All three entry points start from SplitPrograms, so files and listings agree on
 * what a program is. Writing goes in a fixed order: make the folder, build the paths, check them
 * together, write into the batch, commit. Both listings count blocks from 1, while the split
 * counts from 0.
 */
#include "ProgramFiles.h"

#include <filesystem>

#include "Errors.h"
#include "JsonReport.h"
#include "Outputs.h"
#include "StandardStreams.h"
#include "TapeFile.h"
#include "TapePrograms.h"
#include "TapeText.h"

namespace cli {
namespace {

// A count of 2 damaged blocks reads "2 not good".
std::string Status(const convert::TapeProgram& program) {
  return program.damaged == 0 ? "good" : std::to_string(program.damaged) + " not good";
}

}  // namespace

std::vector<std::string> WriteProgramFiles(const std::string& command,
                                           const std::vector<std::uint8_t>& tape,
                                           const std::string& folder, convert::TapeKind kind,
                                           const std::vector<std::string>& sources, bool force,
                                           std::vector<std::string>& warnings) {
  const std::vector<convert::TapeProgram> programs = convert::SplitPrograms(tape);
  // Thrown before the folder is made, so a tape without blocks leaves no empty folder behind.
  if (programs.empty()) throw tape::Error("The tape holds no block to split into programs");
  std::error_code error;
  // Has to come before Check, which refuses an output whose folder is missing. A folder that
  // already exists is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) throw tape::FileError(tape::FileError::Action::Create, folder, error.message());

  const char* extension = kind == convert::TapeKind::Cas ? ".cas" : ".m5";
  Outputs outputs(command);
  std::vector<std::string> paths;
  for (const convert::TapeProgram& program : programs) {
    paths.push_back((std::filesystem::path(folder) / (program.name + extension)).string());
    outputs.Add(OutputKind::Tape, paths.back(), {"m5", "cas"}, "a tape is .m5 or .cas");
  }
  // Also refuses two programs whose names lead to one file, before either is written.
  outputs.Check(sources, force);
  // paths was filled in the order of programs, so one index serves both.
  for (std::size_t p = 0; p < programs.size(); ++p) {
    convert::WriteTape(paths[p], kind, programs[p].bytes, warnings, FileIdsOf(sources),
                       outputs.Batch());
  }
  outputs.Commit();
  return paths;
}

std::string ProgramLines(const std::vector<std::uint8_t>& tape) {
  const std::vector<convert::TapeProgram> programs = convert::SplitPrograms(tape);
  if (programs.empty()) return {};
  // Appended, not concatenated: GCC 12 warns falsely of overlapping copies on the latter.
  std::string text = "  ";
  text.append(report::Plural(programs.size(), "program", "programs")).append(":\n");
  for (const convert::TapeProgram& program : programs) {
    std::string line = "    ";
    // The name is made printable for the text listing; ProgramsJson passes it on as it stands.
    line.append(report::PrintableTapeText(program.name)).append("  ");
    if (program.header) {
      line.append("file type ").append(report::HexByte(program.header->fileType)).append(", ");
    }
    line.append(report::Plural(program.dataBytes, "byte", "bytes"));
    if (program.header) {
      line.append(", load ").append(report::HexWord(program.header->loadAddress));
      line.append(", start ").append(report::HexWord(program.header->startAddress));
    }
    line.append(program.blocks == 1 ? ", block " : ", blocks ");
    line.append(std::to_string(program.firstBlock + 1));
    // The last block's number needs no + 1: firstBlock 2 with 3 blocks covers 2, 3 and 4 counted
    // from 0, shown as "blocks 3-5".
    if (program.blocks > 1)
      line.append("-").append(std::to_string(program.firstBlock + program.blocks));
    line.append(", ").append(Status(program)).append("\n");
    text.append(line);
  }
  return text;
}

nlohmann::ordered_json ProgramsJson(const std::vector<std::uint8_t>& tape) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const convert::TapeProgram& program : convert::SplitPrograms(tape)) {
    nlohmann::ordered_json entry = {
        {"name", program.name},       {"firstBlock", program.firstBlock + 1},
        {"blocks", program.blocks},   {"size", program.dataBytes},
        {"notGood", program.damaged}, {"ok", program.damaged == 0}};
    // The key is present even without a header, as null, so a script can read it without testing
    // for it first.
    entry["header"] = program.header ? report::HeaderJson(*program.header) : nullptr;
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace cli
