/*
 * Maps a tape image's block to the decoder's status values and joins a header's fields into one
 * line.
 */
#include "TapeListing.h"

#include "TapeText.h"

namespace report {

decode::BlockStatus TapeBlockStatus(const tape::BlockView& block) {
  // Tested first, so a block cut short is Truncated whatever its checksum; Repaired is not among
  // the results.
  if (!block.Whole()) return decode::BlockStatus::Truncated;
  return block.ChecksumMatches() ? decode::BlockStatus::Good : decode::BlockStatus::Bad;
}

std::string HeaderText(const tape::HeaderFields& header) {
  std::string text = "file type " + HexByte(header.fileType);
  text.append(", \"").append(PrintableTapeText(header.name)).append("\", load ");
  text.append(HexWord(header.loadAddress)).append(", length ").append(HexWord(header.length));
  return text.append(", start ").append(HexWord(header.startAddress));
}

}  // namespace report
