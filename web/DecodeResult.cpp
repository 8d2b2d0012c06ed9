#include "DecodeResult.h"

#include <cstdio>
#include <utility>

#include "CasFormat.h"
#include "M5Format.h"

namespace web {

std::vector<decode::DecodedBlock> DecodeResult::TapeBlocks() const {
  if (!merged) return takes.empty() ? std::vector<decode::DecodedBlock>{} : takes.front().blocks;
  std::vector<decode::DecodedBlock> blocks;
  for (const decode::MergedBlock& block : merged->blocks) blocks.push_back(block.block);
  return blocks;
}

TapeDownload TapeBytes(const std::vector<decode::DecodedBlock>& blocks, TapeKind kind) {
  TapeDownload tape;
  if (kind == TapeKind::Cas) {
    const auto header = tape::CasHeader();
    tape.bytes.assign(header.begin(), header.end());
  }
  for (const decode::DecodedBlock& block : blocks) {
    // The same rule and words as the command line's ".cas": MAME refuses the whole image for
    // one block it cannot load.
    if (kind == TapeKind::Cas && (!block.Ok() || !tape::CasCanHold(block.type))) {
      char at[32];
      std::snprintf(at, sizeof at, "%.3f s", block.startSeconds);
      tape.warnings.push_back(
          "Block " + std::to_string(block.index + 1) + " (type " + tape::TypeText(block.type) +
          ", at " + at + ") left out of the .cas image: " +
          (block.Ok() ? "its type is neither H nor D"
                      : std::string("it is ") + decode::StatusText(block.status)));
      continue;
    }
    tape.bytes.insert(tape.bytes.end(), block.bytes.begin(), block.bytes.end());
  }
  return tape;
}

DecodeResult MergeTakes(std::vector<TakeResult> takes) {
  std::vector<std::vector<decode::DecodedBlock>> blocks;
  std::vector<std::string> names;
  for (const TakeResult& take : takes) {
    blocks.push_back(take.blocks);
    names.push_back("The recording \"" + take.recording.file + "\"");
  }
  DecodeResult result;
  result.merged = decode::MergeTakes(blocks, names);
  result.takes = std::move(takes);
  return result;
}

}  // namespace web
