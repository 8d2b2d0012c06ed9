// A tape image is small and read whole; its blocks are judged as the machine would: whole and
// with the right checksum, or not.
#include "TapeCommands.h"

#include <cstdint>
#include <vector>

#include "CasFormat.h"
#include "EncodeTape.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "FileHead.h"
#include "FileStream.h"
#include "JsonReport.h"
#include "M5Format.h"
#include "Outputs.h"
#include "ProgramFiles.h"
#include "StandardStreams.h"
#include "TapeFile.h"
#include "TapeText.h"

namespace cli {
namespace {

using report::HexByte;
using report::HexWord;

// Returns the error for the caller to throw, so that a recording found by its path and one found
// while reading are refused in the same words. For "-" and encode the text begins "Standard input
// holds a recording, not a tape image (encode reads .m5 and .cas".
tape::Error RecordingRefusal(const std::string& path, const char* command) {
  const std::string what =
      path == "-" ? std::string("Standard input holds") : "\"" + tape::AbsolutePath(path) + "\" is";
  return tape::Error(what + " a recording, not a tape image (" + command +
                     " reads .m5 and .cas; 'tallowin decode' reads recordings)");
}

// A recording given where a tape is wanted would otherwise be read as garbage blocks: refused
// before the outputs are looked at.
void RefuseRecording(const std::string& path, const char* command) {
  // What a pipe holds is known only once it is read: ReadTape refuses it then.
  if (path == "-") return;
  if (convert::IsRecording(convert::FileKindAt(path))) throw RecordingRefusal(path, command);
}

// ReadTape's refusal of a recording, in the command's words.
template <typename Reading>
auto ReadingTape(const std::string& path, const char* command, Reading reading) {
  // Only RecordingNotTapeError is reworded; other exceptions pass through unchanged, and so does
  // whatever reading returns.
  try {
    return reading();
  } catch (const convert::RecordingNotTapeError&) {
    throw RecordingRefusal(path, command);
  }
}

// Whole() is asked first, so a block cut short is "truncated" whatever its checksum would say.
// TapeInfo compares these words to count the blocks and to set "ok", so a change of wording here
// has to be made there too.
const char* TapeStatus(const tape::BlockView& block) {
  if (!block.Whole()) return "truncated";
  return block.ChecksumMatches() ? "good" : "bad";
}

std::uint8_t DataSum(const tape::BlockView& block) {
  return tape::Checksum(block.Data());
}

std::string HeaderText(const tape::HeaderFields& header) {
  return "file type " + HexByte(header.fileType) + ", \"" + report::PrintableTapeText(header.name) +
         "\", load " + HexWord(header.loadAddress) + ", length " + HexWord(header.length) +
         ", start " + HexWord(header.startAddress);
}

}  // namespace

bool LooksLikeTape(const std::string& path) {
  return convert::IsTapeImage(convert::FileKindAt(path));
}

// Builds the text and the JSON of one tape in a single pass over its blocks, so both give the same
// verdict on each. Errors from ReadTape go to the caller as they are.
FileReport TapeInfo(const std::string& path) {
  const convert::TapeImage image = convert::ReadTape(path);
  const auto blocks = tape::SplitBlocks(image.blocks);
  const bool cas = image.kind == convert::TapeKind::Cas;

  FileReport report;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::string lines;
  std::size_t good = 0, bad = 0, truncated = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const tape::BlockView& block = blocks[i];
    const std::string status = TapeStatus(block);
    if (status == "good")
      ++good;
    else if (status == "bad")
      ++bad;
    else
      ++truncated;

    nlohmann::ordered_json entry = {{"index", i + 1},
                                    {"type", tape::TypeText(block.Type())},
                                    {"status", status},
                                    {"ok", status == "good"},
                                    {"bytesRead", block.bytes.size()}};
    std::string line = "  " + std::to_string(i + 1) + "  " + tape::TypeText(block.Type());
    // "length" is set in both branches, as are the checksum keys below: a reader of the JSON finds
    // them in every entry, with null where the block has no such value. Only "name" and "header"
    // may be absent.
    if (block.HasLength()) {
      entry["length"] = block.Length();
      line += "  " + report::Plural(block.Length(), "byte", "bytes");
    } else {
      entry["length"] = nullptr;
    }
    // Computed for truncated blocks too, over whatever Data() gives.
    entry["computedChecksum"] = DataSum(block);
    if (block.Whole()) {
      entry["storedChecksum"] = block.StoredChecksum();
      entry["checksumOk"] = block.ChecksumMatches();
      line += status == "good" ? "  checksum good"
                               : "  checksum bad (stored " + HexByte(block.StoredChecksum()) +
                                     ", sum " + HexByte(DataSum(block)) + ")";
    } else {
      entry["storedChecksum"] = nullptr;
      entry["checksumOk"] = false;
      // bytes[1] is read only after HasLength() has said there is a length. Without one the
      // expected size is unknown, and a block of one byte reads "truncated, 1 of its bytes read".
      line += "  truncated, " + std::to_string(block.bytes.size()) + " of " +
              (block.HasLength() ? std::to_string(tape::BlockSize(block.bytes[1])) + " bytes read"
                                 : std::string("its bytes read"));
    }
    if (const auto header = tape::ReadHeaderFields(block.Type(), block.Data())) {
      entry["name"] = report::TapeUtf8(header->name);
      entry["header"] = report::HeaderJson(*header);
      line += "  " + HeaderText(*header);
    }
    // Marks whole blocks of a .cas that have a wrong checksum or a type CasCanHold turns down.
    // Truncated blocks get no such note, as their line already says what is wrong.
    if (cas && block.Whole() && !(block.ChecksumMatches() && tape::CasCanHold(block.Type()))) {
      line += "  (MAME refuses this block)";
    }
    list.push_back(std::move(entry));
    lines += line + "\n";
  }

  // Either kind of damage, even in one block, makes the status kExitDamaged. A tape with no blocks
  // counts as done.
  const std::size_t notGood = bad + truncated;
  report.status = notGood == 0 ? kExitDone : kExitDamaged;
  // In the summary "bad" covers every block that isn't good, while a block's own status "bad"
  // means the checksum alone. Of 10 blocks with 2 wrong checksums and 1 cut short, the summary has
  // good 7, bad 3, damaged 2 and truncated 1. The size adds the .cas header back, since
  // image.blocks.size() doesn't count it.
  report.json = {{"file", path},
                 {"kind", "tape"},
                 {"format", cas ? "cas" : "m5"},
                 {"size", image.blocks.size() + (cas ? tape::kCasHeaderSize : 0)},
                 {"blocks", std::move(list)},
                 {"programs", ProgramsJson(image.blocks)},
                 {"summary",
                  {{"blocks", blocks.size()},
                   {"good", good},
                   {"bad", notGood},
                   {"repaired", 0},
                   {"damaged", bad},
                   {"truncated", truncated}}}};
  // The same 10 blocks read "7 good, 3 not good (2 bad, 1 truncated)"; the comma appears only when
  // both kinds occur.
  std::string kinds;
  if (bad > 0) kinds += std::to_string(bad) + " bad";
  if (truncated > 0)
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(truncated) + " truncated";
  report.text =
      report::PrintableTapeText(path == "-" ? "standard input" : path) + ": tape image (" +
      (cas ? ".cas" : ".m5") + "), " + report::Plural(blocks.size(), "block", "blocks") + ", " +
      report::Plural(image.blocks.size(), "byte", "bytes") + " of blocks\n" + lines + "  " +
      report::Plural(blocks.size(), "block", "blocks") + ": " + std::to_string(good) + " good" +
      (notGood == 0 ? "" : ", " + std::to_string(notGood) + " not good (" + kinds + ")") + "\n";
  report.text.append(ProgramLines(image.blocks));
  return report;
}

// The recording is written into the batch of outputs and takes its name at Commit, so an exception
// from EncodeTape leaves before that step. A damaged tape is still encoded: the damage shows in
// the exit status, not as an error.
int RunEncode(const EncodeArguments& arguments) {
  Outputs outputs("encode");
  outputs.Add(OutputKind::Recording, arguments.recording, {"wav", "wave", "flac"},
              "a recording is written as .wav or .flac, or as a WAVE on standard output (-)");
  RefuseRecording(arguments.tape, "encode");
  outputs.Check({arguments.tape}, arguments.force);
  convert::EncodeRequest request;
  request.tape = arguments.tape;
  request.recording = arguments.recording;
  request.sampleRate = arguments.sampleRate;
  request.fixChecksum = arguments.fixChecksum;
  request.batch = outputs.Batch();
  // A recording that comes through a pipe gets past RefuseRecording and is refused here, once it
  // has been read.
  const convert::EncodeOutcome outcome =
      ReadingTape(arguments.tape, "encode", [&] { return convert::EncodeTape(request); });
  outputs.Commit();
  for (const std::string& warning : outcome.warnings) Warn(warning);
  return outcome.damaged ? kExitDamaged : kExitDone;
}

int RunConvert(const ConvertArguments& arguments) {
  Outputs outputs("convert");
  // With --split the programs' files are checked once the tape shows what they are.
  if (!arguments.split) {
    outputs.Add(OutputKind::Tape, arguments.out, {"m5", "cas"}, "a tape is .m5 or .cas");
  }
  RefuseRecording(arguments.tape, "convert");
  outputs.Check({arguments.tape}, arguments.force);
  const convert::TapeImage image =
      ReadingTape(arguments.tape, "convert", [&] { return convert::ReadTape(arguments.tape); });
  std::vector<std::string> warnings;
  // arguments.cas decides before the name does: with it set, an output ending in .m5 is still
  // written as Cas.
  const convert::TapeKind kind =
      arguments.cas ? convert::TapeKind::Cas : convert::TapeKindForPath(arguments.out);
  if (arguments.split) {
    WriteProgramFiles("convert", image.blocks, arguments.out, kind, {arguments.tape},
                      arguments.force, warnings);
  } else {
    // The identity of the source tape goes along so that the output is never written over it. Only
    // this branch uses the batch, so only this branch commits it.
    convert::WriteTape(arguments.out, kind, image.blocks, warnings, FileIdsOf({arguments.tape}),
                       outputs.Batch());
    outputs.Commit();
  }
  for (const std::string& warning : warnings) Warn(warning);
  // Judges the source tape after the output has been written: a wrong checksum changes the exit
  // status but doesn't hold back the conversion. The first mismatch settles it.
  for (const tape::BlockView& block : tape::SplitBlocks(image.blocks)) {
    if (!block.ChecksumMatches()) return kExitDamaged;
  }
  return kExitDone;
}

}  // namespace cli
