// A tape image is small and read whole; its blocks are judged as the machine would: whole and
// with the right checksum, or not.
#include "TapeCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CasFormat.h"
#include "EncodeTape.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "FileStream.h"
#include "M5Format.h"
#include "StandardStreams.h"
#include "TapeFile.h"

namespace cli {
namespace {

std::array<std::uint8_t, 8> FirstBytes(const std::string& path, std::size_t& got) {
  std::array<std::uint8_t, 8> bytes{};
  got = 0;
  try {
    tape::FileStream in = tape::FileStream::OpenRead(path, 64);
    got = in.Read(bytes.data(), bytes.size());
    in.Close();
  } catch (const tape::Error&) {
    // The reader that follows reports the file's failure with its own message.
  }
  return bytes;
}

// The signatures of the recordings libsndfile reads, which are no tape whatever the name says.
bool StartsAsRecording(const std::array<std::uint8_t, 8>& bytes, std::size_t got) {
  if (got < 4) return false;
  for (const char* magic : {"RIFF", "RF64", "FORM", "fLaC", "OggS", "riff", ".snd"}) {
    if (std::memcmp(bytes.data(), magic, 4) == 0) return true;
  }
  return false;
}

bool HasExtension(const std::string& path, const char* extension) {
  const std::size_t n = std::strlen(extension);
  if (path.size() < n) return false;
  return std::equal(
      path.end() - static_cast<std::ptrdiff_t>(n), path.end(), extension,
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// A recording given where a tape is wanted would otherwise be read as garbage blocks.
void RefuseRecording(const std::string& path, const char* command) {
  std::size_t got = 0;
  const auto bytes = FirstBytes(path, got);
  if (StartsAsRecording(bytes, got)) {
    throw tape::Error("\"" + path + "\" is a recording, not a tape image (" + command +
                      " reads .m5 and .cas; decode reads recordings)");
  }
}

const char* TapeStatus(const tape::BlockView& block) {
  if (!block.Whole()) return "truncated";
  return block.ChecksumMatches() ? "good" : "bad";
}

std::uint8_t DataSum(const tape::BlockView& block) {
  return tape::Checksum(block.Data());
}

std::string HeaderText(const tape::HeaderFields& header) {
  return "file type " + HexByte(header.fileType) + ", \"" + header.name + "\", load " +
         HexWord(header.loadAddress) + ", length " + HexWord(header.length) + ", start " +
         HexWord(header.startAddress);
}

}  // namespace

bool LooksLikeTape(const std::string& path) {
  if (path == "-") return false;
  std::size_t got = 0;
  const auto bytes = FirstBytes(path, got);
  if (tape::StartsAsCas(std::span<const std::uint8_t>(bytes.data(), got))) return true;
  if (StartsAsRecording(bytes, got)) return false;
  return HasExtension(path, ".m5") || HasExtension(path, ".cas");
}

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
                                    {"bytes", block.bytes.size()}};
    std::string line = "  " + std::to_string(i + 1) + "  " + tape::TypeText(block.Type());
    if (block.HasLength()) {
      entry["length"] = block.Length();
      line += "  " + std::to_string(block.Length()) + " bytes";
    } else {
      entry["length"] = nullptr;
    }
    entry["computedChecksum"] = DataSum(block);
    if (block.Whole()) {
      entry["storedChecksum"] = block.StoredChecksum();
      line += status == "good" ? "  checksum good"
                               : "  checksum bad (stored " + HexByte(block.StoredChecksum()) +
                                     ", sum " + HexByte(DataSum(block)) + ")";
    } else {
      entry["storedChecksum"] = nullptr;
      line += "  truncated (" + std::to_string(block.bytes.size()) + " of " +
              std::to_string(block.HasLength() ? tape::BlockSize(block.bytes[1]) : 3) + " bytes)";
    }
    if (const auto header = tape::ReadHeaderFields(block.Type(), block.Data())) {
      entry["header"] = {{"fileType", header->fileType},
                         {"name", header->name},
                         {"loadAddress", header->loadAddress},
                         {"length", header->length},
                         {"startAddress", header->startAddress}};
      line += "  " + HeaderText(*header);
    }
    if (cas && block.Whole() && !(block.ChecksumMatches() && tape::CasCanHold(block.Type()))) {
      line += "  (MAME refuses this block)";
    }
    list.push_back(std::move(entry));
    lines += line + "\n";
  }

  const std::size_t notGood = bad + truncated;
  report.status = notGood == 0 ? kExitDone : kExitDamaged;
  report.json = {
      {"file", path},
      {"kind", "tape"},
      {"format", cas ? "cas" : "m5"},
      {"size", image.blocks.size() + (cas ? tape::kCasHeaderSize : 0)},
      {"blocks", std::move(list)},
      {"summary",
       {{"blocks", blocks.size()}, {"good", good}, {"bad", notGood}, {"truncated", truncated}}}};
  report.text = path + ": tape image (" + (cas ? ".cas" : ".m5") + "), " +
                std::to_string(blocks.size()) + " blocks, " + std::to_string(image.blocks.size()) +
                " bytes of blocks\n" + lines + "  " + std::to_string(blocks.size()) +
                " blocks: " + std::to_string(good) + " good, " + std::to_string(notGood) + " bad\n";
  return report;
}

int RunEncode(const EncodeArguments& arguments) {
  RefuseRecording(arguments.tape, "encode");
  convert::EncodeRequest request;
  request.tape = arguments.tape;
  request.recording = arguments.recording;
  request.sampleRate = arguments.sampleRate;
  request.fixChecksum = arguments.fixChecksum;
  convert::EncodeTape(request);
  // A block the recording carries damaged: cut short, or with a wrong checksum left so.
  const convert::TapeImage image = convert::ReadTape(arguments.tape);
  for (const tape::BlockView& block : tape::SplitBlocks(image.blocks)) {
    if (!block.Whole() || (!arguments.fixChecksum && !block.ChecksumMatches())) {
      return kExitDamaged;
    }
  }
  return kExitDone;
}

int RunConvert(const ConvertArguments& arguments) {
  RefuseRecording(arguments.tape, "convert");
  const convert::TapeImage image = convert::ReadTape(arguments.tape);
  std::vector<std::string> warnings;
  convert::WriteTape(arguments.out, convert::TapeKindForPath(arguments.out), image.blocks, warnings,
                     FileIdsOf({arguments.tape}));
  for (const std::string& warning : warnings) Warn(warning);
  for (const tape::BlockView& block : tape::SplitBlocks(image.blocks)) {
    if (!block.ChecksumMatches()) return kExitDamaged;
  }
  return kExitDone;
}

}  // namespace cli
