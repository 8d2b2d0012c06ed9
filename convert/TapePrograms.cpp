/*
 * Splits a tape in one walk over its blocks: a header block opens a new program, as does a first
 * block that is no header, and each block's bytes are appended to the program opened last. Names
 * are settled only after the walk, in tape order. The first of several alike therefore keeps its
 * name bare.
 */
#include "TapePrograms.h"

#include <cctype>
#include <set>

#include "TapeName.h"

namespace convert {
namespace {

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Names made unique in any letter case, since many file systems do not tell case apart.
void NumberAlike(std::vector<TapeProgram>& programs) {
  std::set<std::string> taken;
  for (TapeProgram& program : programs) {
    std::string name = program.name;
    // A numbered name is looked up too, and each try starts again from the program's own name:
    // "LOAD", "load", "Load" become "LOAD", "load-2", "Load-3".
    for (int n = 2; taken.count(Folded(name)) > 0; ++n) {
      name = program.name + "-" + std::to_string(n);
    }
    taken.insert(Folded(name));
    program.name = name;
  }
}

}  // namespace

std::vector<TapeProgram> SplitPrograms(std::span<const std::uint8_t> tape) {
  std::vector<TapeProgram> programs;
  const std::vector<tape::BlockView> blocks = tape::SplitBlocks(tape);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const tape::BlockView& block = blocks[b];
    const bool header = block.Type() == tape::kHeaderBlockType;
    if (header || programs.empty()) {
      TapeProgram program;
      program.firstBlock = b;
      if (header) program.header = tape::ReadHeaderFields(block.Type(), block.Data());
      program.name = program.header ? FileNameOf(program.header->name)
                     : header       ? FileNameOf({})
                                    : kBeforeFirstHeader;
      programs.push_back(std::move(program));
    }
    TapeProgram& program = programs.back();
    ++program.blocks;
    if (!block.ChecksumMatches()) ++program.damaged;
    // Header blocks are left out, as are blocks that have no length.
    if (!header && block.HasLength()) program.dataBytes += block.Data().size();
    program.bytes.insert(program.bytes.end(), block.bytes.begin(), block.bytes.end());
  }
  NumberAlike(programs);
  return programs;
}

}  // namespace convert
