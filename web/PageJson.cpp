/*
 * Builds nlohmann JSON values from decoding results, tape images and file kinds, and returns them
 * as compact strings. Each public function gathers its rows or fields, then passes them to Text,
 * where the value is serialised. RowJson makes the row for both the plain and the merged block
 * table, so a key added there appears in both. Nothing is kept between calls, and the ordered JSON
 * type writes keys in the order they are inserted here.
 */
#include "PageJson.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "M5Format.h"
#include "TapeText.h"

namespace web {
namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 puts everything on one line. The replace handler turns invalid UTF-8 into
// U+FFFD, where the default handler would make dump throw.
std::string Text(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A block without a header gets an empty name, so the key is present in every row.
Json RowJson(const decode::DecodedBlock& block) {
  Json unknown = Json::array();
  for (const decode::ByteRange& range : block.unknownBytes) {
    // Two numbers in braces become an array, so a range from 3 to 5 is written as [3,5].
    unknown.push_back({range.first, range.last});
  }
  return {{"index", block.index + 1},
          {"type", tape::TypeText(block.type)},
          {"name", block.header ? report::TapeUtf8(block.header->name) : ""},
          {"length", block.length},
          {"status", decode::StatusText(block.status)},
          {"start", block.startSeconds},
          {"end", block.endSeconds},
          {"unknownBytes", std::move(unknown)},
          {"checksumMatches", block.storedChecksum == block.computedChecksum},
          {"readBy", decode::ReadStepText(block.readBy)}};
}

}  // namespace

std::string RowsJson(const std::vector<decode::DecodedBlock>& blocks) {
  Json rows = Json::array();
  for (const decode::DecodedBlock& block : blocks) rows.push_back(RowJson(block));
  return Text(rows);
}

std::string MergedRowsJson(const decode::MergedTape& merged) {
  Json rows = Json::array();
  for (const decode::MergedBlock& block : merged.blocks) {
    Json row = RowJson(block.block);
    // The value is a number or the string "vote", so a reader has to check its type; take 0 is
    // written as 1.
    row["take"] = block.take ? Json(*block.take + 1) : Json("vote");
    Json inTakes = Json::array();
    for (const auto& status : block.inTake) {
      // A take without a status adds null rather than being skipped, so that position i always
      // stands for take i.
      inTakes.push_back(status ? Json(decode::StatusText(*status)) : Json());
    }
    row["inTakes"] = std::move(inTakes);
    rows.push_back(std::move(row));
  }
  return Text(rows);
}

std::string UnreadJson(const DecodeResult& result) {
  Json takes = Json::array();
  for (std::size_t take = 0; take < result.outcome.takes.size(); ++take) {
    Json stretches = Json::array();
    for (const decode::UnreadStretch& stretch : result.Unread(take)) {
      stretches.push_back({{"start", stretch.startSeconds}, {"end", stretch.endSeconds}});
    }
    // Pushed even when empty, so the outer array has one entry per take and its position gives the
    // take.
    takes.push_back(std::move(stretches));
  }
  return Text(takes);
}

std::string OverviewJson(const convert::LevelOverview& overview) {
  // The bins are flattened into one array of alternating low and high values: bin 3 lies at
  // positions 6 and 7.
  Json bins = Json::array();
  for (const convert::LevelBin& bin : overview.bins) {
    bins.push_back(bin.low);
    bins.push_back(bin.high);
  }
  return Text({{"sampleRate", overview.sampleRate},
               {"frames", overview.frames},
               {"framesPerBin", overview.framesPerBin},
               {"bins", std::move(bins)}});
}

std::string TapeBlocksJson(const PageTape& tape) {
  Json rows = Json::array();
  std::size_t index = 1;
  for (const tape::BlockView& block : tape.Blocks()) {
    Json row = {{"index", index++},
                {"type", tape::TypeText(block.Type())},
                {"length", block.HasLength() ? block.Length() : 0},
                {"whole", block.Whole()},
                {"checksumOk", block.ChecksumMatches()}};
    // Data is read only once the block is known to have a length. Rows for blocks without header
    // fields lack the five keys below altogether.
    if (block.HasLength()) {
      if (auto header = tape::ReadHeaderFields(block.Type(), block.Data())) {
        row["name"] = report::TapeUtf8(header->name);
        row["fileType"] = header->fileType;
        row["loadAddress"] = header->loadAddress;
        row["dataLength"] = header->length;
        row["startAddress"] = header->startAddress;
      }
    }
    rows.push_back(std::move(row));
  }
  return Text(rows);
}

std::string FileKindJson(convert::FileKind kind) {
  using convert::FileKind;
  static const std::pair<FileKind, const char*> kNames[] = {
      {FileKind::M5Tape, "m5"},     {FileKind::CasTape, "cas"},   {FileKind::Wave, "wave"},
      {FileKind::RifxWave, "rifx"}, {FileKind::Rf64Wave, "rf64"}, {FileKind::Wave64, "wave64"},
      {FileKind::Aiff, "aiff"},     {FileKind::Flac, "flac"},     {FileKind::Ogg, "ogg"},
      {FileKind::SunAu, "au"},      {FileKind::Caf, "caf"},       {FileKind::Mp3, "mp3"}};
  // Stays in place for a kind that the table does not list.
  const char* name = "unknown";
  for (const auto& [each, text] : kNames) {
    if (each == kind) name = text;
  }
  return Text({{"kind", name},
               {"tape", convert::IsTapeImage(kind)},
               {"recording", convert::IsRecording(kind)},
               {"text", convert::FileKindText(kind)}});
}

}  // namespace web
