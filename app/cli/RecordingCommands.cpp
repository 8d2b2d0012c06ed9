// decode and info of recordings. Each recording is decoded once; with several, the takes'
// blocks are merged from those same decodings.
#include "RecordingCommands.h"

#include <filesystem>
#include <map>
#include <memory>

#include "BlockReport.h"
#include "DecodeTakes.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "FileReport.h"
#include "LabelTrack.h"
#include "ProgressBar.h"
#include "StandardStreams.h"
#include "TakeMerge.h"
#include "TapeFile.h"

namespace cli {
namespace {

decode::ChannelMode ChannelModeOf(ChannelChoice::Kind kind) {
  switch (kind) {
    case ChannelChoice::Kind::Mix:
      return decode::ChannelMode::Mix;
    case ChannelChoice::Kind::Difference:
      return decode::ChannelMode::Difference;
    case ChannelChoice::Kind::Single:
      return decode::ChannelMode::Single;
    case ChannelChoice::Kind::Auto:
      break;
  }
  return decode::ChannelMode::Auto;
}

decode::PolarityMode PolarityModeOf(PolarityChoice choice) {
  if (choice == PolarityChoice::Normal) return decode::PolarityMode::Normal;
  if (choice == PolarityChoice::Inverted) return decode::PolarityMode::Inverted;
  return decode::PolarityMode::Auto;
}

int StatusOf(const std::vector<decode::DecodedBlock>& blocks) {
  for (const decode::DecodedBlock& block : blocks) {
    if (!block.Ok()) return kExitDamaged;
  }
  return kExitDone;
}

std::string DisplayName(const std::string& recording) {
  return recording == "-" ? "standard input" : recording;
}

// The label files, one per take: as given, or named after each take inside a folder.
std::vector<std::string> LabelPaths(const DecodeArguments& arguments) {
  const std::vector<std::string>& labels = arguments.labels;
  const std::size_t takes = arguments.recordings.size();
  if (labels.empty()) return {};
  const bool folder =
      labels.size() == 1 && (std::filesystem::is_directory(labels[0]) || labels[0].back() == '/');
  if (!folder) {
    if (labels.size() != takes) {
      throw UsageError("tallowin decode: --labels: " + labels[0] + " is no folder, and " +
                       std::to_string(takes) +
                       " recordings need a folder or one file each (see 'tallowin decode --help')");
    }
    return labels;
  }
  std::filesystem::create_directories(labels[0]);
  std::vector<std::string> paths;
  std::map<std::string, int> used;
  for (const std::string& recording : arguments.recordings) {
    std::string stem =
        recording == "-" ? "stdin" : std::filesystem::path(recording).stem().string();
    if (++used[stem] > 1) stem += "-" + std::to_string(used[stem]);
    paths.push_back((std::filesystem::path(labels[0]) / (stem + ".txt")).string());
  }
  return paths;
}

convert::DecodeRequest RequestFor(const DecodeArguments& arguments, std::size_t take,
                                  ProgressBar& bar) {
  convert::DecodeRequest request;
  request.recording = arguments.recordings[take];
  request.tape = arguments.tape;
  request.channel = ChannelModeOf(arguments.channels[take].kind);
  request.channelIndex = arguments.channels[take].index;
  request.polarity = PolarityModeOf(arguments.polarities[take]);
  request.dropBad = arguments.dropBad;
  request.progress = [&bar](double fraction) { bar.Update(fraction); };
  return request;
}

std::string TapeFormat(const std::string& tape) {
  return convert::TapeKindForPath(tape) == convert::TapeKind::Cas ? "cas" : "m5";
}

void WriteLabels(const DecodeArguments& arguments,
                 const std::vector<const std::vector<decode::DecodedBlock>*>& takeBlocks,
                 const std::vector<tape::FileId>& inputs) {
  const std::vector<std::string> labelPaths = LabelPaths(arguments);
  for (std::size_t k = 0; k < labelPaths.size(); ++k) {
    WriteTextFile(labelPaths[k], LabelTrack(*takeBlocks[k]), inputs);
  }
}

void WriteOutputs(const DecodeArguments& arguments, const std::string& text,
                  const nlohmann::ordered_json& report,
                  const std::vector<const std::vector<decode::DecodedBlock>*>& takeBlocks) {
  const std::vector<tape::FileId> inputs = FileIdsOf(arguments.recordings);
  if (!arguments.quiet && arguments.report != "-") WriteStandardOutput(text);
  if (!arguments.report.empty()) WriteTextFile(arguments.report, JsonText(report), inputs);
  WriteLabels(arguments, takeBlocks, inputs);
}

// One recording's report is made from its blocks only as it is written, and only the parts
// asked for: a long recording has thousands of blocks, and its JSON held whole would take many
// times the memory of the decoding.
int DecodeOne(const DecodeArguments& arguments) {
  const bool text = !arguments.quiet && arguments.report != "-";
  std::unique_ptr<ProgressBar> bar =
      std::make_unique<ProgressBar>(DisplayName(arguments.recordings[0]), !arguments.quiet);
  convert::DecodeRequest request = RequestFor(arguments, 0, *bar);
  if (!text && arguments.report.empty() && arguments.labels.empty()) {
    request.keep = convert::DecodeRequest::Keep::Count;
  }
  const convert::DecodeOutcome outcome = convert::DecodeRecording(request);
  bar.reset();
  for (const std::string& warning : outcome.warnings) Warn(warning);

  const std::vector<tape::FileId> inputs = FileIdsOf(arguments.recordings);
  if (text) {
    std::string lines;
    for (const decode::DecodedBlock& block : outcome.blocks) lines += BlockLine(block) + "\n";
    WriteStandardOutput(lines + SummaryLine(outcome.blocks) + "\n");
  }
  if (!arguments.report.empty()) {
    TextOutput report(arguments.report, inputs);
    WriteJson(report,
              {{"recording", RecordingJson(arguments.recordings[0], outcome)},
               {"tape", {{"file", arguments.tape}, {"format", TapeFormat(arguments.tape)}}}},
              "blocks", outcome.blocks.size(),
              [&outcome](std::size_t i) { return BlockJson(outcome.blocks[i]); },
              {{"summary", SummaryJson(outcome.blocks)}, {"warnings", outcome.warnings}});
    report.Close();
  }
  WriteLabels(arguments, {&outcome.blocks}, inputs);
  return outcome.NotGood() == 0 ? kExitDone : kExitDamaged;
}

int DecodeSeveral(const DecodeArguments& arguments) {
  const std::size_t takes = arguments.recordings.size();
  std::vector<std::unique_ptr<ProgressBar>> bars;
  std::vector<convert::DecodeRequest> requests;
  for (std::size_t k = 0; k < takes; ++k) {
    bars.push_back(std::make_unique<ProgressBar>(
        "take " + std::to_string(k + 1) + ": " + DisplayName(arguments.recordings[k]),
        !arguments.quiet));
    requests.push_back(RequestFor(arguments, k, *bars.back()));
  }
  const convert::TakesOutcome outcome =
      convert::DecodeTakes(requests, arguments.tape, arguments.dropBad);
  bars.clear();
  for (const convert::DecodeOutcome& take : outcome.takes) {
    for (const std::string& warning : take.warnings) Warn(warning);
  }
  for (const std::string& warning : outcome.warnings) Warn(warning);

  const std::vector<decode::DecodedBlock> merged = MergedBlocks(outcome.merged);
  std::string text;
  nlohmann::ordered_json takeList = nlohmann::ordered_json::array();
  std::vector<const std::vector<decode::DecodedBlock>*> takeBlocks;
  for (std::size_t k = 0; k < outcome.takes.size(); ++k) {
    const convert::DecodeOutcome& take = outcome.takes[k];
    text += "take " + std::to_string(k + 1) + ": " + DisplayName(arguments.recordings[k]) + ": " +
            SummaryLine(take.blocks) + "\n";
    takeList.push_back({{"take", k + 1},
                        {"recording", RecordingJson(arguments.recordings[k], take)},
                        {"summary", SummaryJson(take.blocks)}});
    takeBlocks.push_back(&take.blocks);
  }
  for (const decode::MergedBlock& block : outcome.merged.blocks) {
    text += MergedBlockLine(block) + "\n";
  }
  text += SummaryLine(merged) + "\n";

  std::vector<std::string> warnings = outcome.warnings;
  for (const convert::DecodeOutcome& take : outcome.takes) {
    warnings.insert(warnings.end(), take.warnings.begin(), take.warnings.end());
  }
  const nlohmann::ordered_json report = {
      {"recording", RecordingJson(arguments.recordings[0], outcome.takes.front())},
      {"takes", std::move(takeList)},
      {"tape", {{"file", arguments.tape}, {"format", TapeFormat(arguments.tape)}}},
      {"blocks", MergedBlocksJson(outcome.merged)},
      {"summary", MergedSummaryJson(outcome.merged)},
      {"warnings", warnings}};
  WriteOutputs(arguments, text, report, takeBlocks);
  return StatusOf(merged);
}

}  // namespace

int RunDecode(const DecodeArguments& arguments) {
  return arguments.recordings.size() == 1 ? DecodeOne(arguments) : DecodeSeveral(arguments);
}

std::vector<FileReport> RecordingsInfo(const std::vector<std::string>& recordings,
                                       std::optional<FileReport>& merged) {
  std::vector<FileReport> reports;
  std::vector<std::vector<decode::DecodedBlock>> takes;
  std::vector<std::string> decoded;
  for (const std::string& path : recordings) {
    FileReport report;
    try {
      ProgressBar bar(DisplayName(path), true);
      const convert::DecodeOutcome outcome =
          convert::InspectRecording(path, [&bar](double fraction) { bar.Update(fraction); });
      if (outcome.found == 0) {
        throw tape::Error("No tape block found in " +
                          (path == "-" ? std::string("the recording on standard input")
                                       : "the recording \"" + tape::AbsolutePath(path) + "\""));
      }
      std::string text = DisplayName(path) + ": recording, " + RecordingLine(outcome) + "\n";
      nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
      for (const decode::DecodedBlock& block : outcome.blocks) {
        text += BlockLine(block) + "\n";
        blocks.push_back(BlockJson(block));
      }
      report.text = text + SummaryLine(outcome.blocks) + "\n";
      report.json = {{"file", path},
                     {"kind", "recording"},
                     {"recording", RecordingJson(path, outcome)},
                     {"blocks", std::move(blocks)},
                     {"summary", SummaryJson(outcome.blocks)},
                     {"warnings", outcome.warnings}};
      report.status = StatusOf(outcome.blocks);
      for (const std::string& warning : outcome.warnings) Warn(warning);
      takes.push_back(outcome.blocks);
      decoded.push_back(path);
    } catch (const std::exception& failure) {
      report.status = kExitFailed;
      report.error = failure.what();
      report.json = {{"file", path}, {"error", report.error}};
    }
    reports.push_back(std::move(report));
  }

  if (takes.size() >= 2) {
    FileReport table;
    table.json = {{"kind", "merged"}, {"files", decoded}};
    std::string text =
        "merged as takes of one tape (" + std::to_string(takes.size()) + " takes):\n";
    try {
      const decode::MergedTape tape = decode::MergeTakes(takes);
      for (const decode::MergedBlock& block : tape.blocks) text += MergedBlockLine(block) + "\n";
      const std::vector<decode::DecodedBlock> blocks = MergedBlocks(tape);
      text += SummaryLine(blocks) + "\n";
      table.json["blocks"] = MergedBlocksJson(tape);
      table.json["summary"] = MergedSummaryJson(tape);
      table.status = StatusOf(blocks);
    } catch (const std::exception& mismatch) {
      // Recordings of different tapes are worth looking at one by one all the same.
      text += "  not takes of one tape: " + std::string(mismatch.what()) + "\n";
      table.json["error"] = mismatch.what();
    }
    table.text = text;
    merged = std::move(table);
  }
  return reports;
}

}  // namespace cli
