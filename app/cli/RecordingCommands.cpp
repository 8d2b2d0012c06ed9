// decode and info of recordings. Each recording is decoded once; with several, the takes'
// blocks are merged from those same decodings. Every output is checked before the decoding
// starts, and all of them take their names together at the end.
#include "RecordingCommands.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "BlocksFound.h"
#include "DecodeChoices.h"
#include "DecodeJob.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "JsonReport.h"
#include "LabelReport.h"
#include "Outputs.h"
#include "ProgramFiles.h"
#include "ProgressBar.h"
#include "RecordingPicture.h"
#include "RecordingStream.h"
#include "StandardStreams.h"
#include "TapeFile.h"
#include "TextReport.h"

namespace cli {
namespace {

int StatusOf(const report::StatusCounts& counts) {
  return ExitStatusOf(report::VerdictOf(counts));
}

// The label files, one per take: as given, or named after each take inside a folder, which is
// made when missing (madeFolder then names it, for removing it again if the run fails).
std::vector<std::string> LabelPaths(const DecodeArguments& arguments, std::string& madeFolder) {
  const std::vector<std::string>& labels = arguments.labels;
  const std::size_t takes = arguments.recordings.size();
  if (labels.empty()) return {};
  const bool folder = labels.size() == 1 && labels[0] != "-" &&
                      (std::filesystem::is_directory(labels[0]) || labels[0].back() == '/');
  if (!folder) {
    if (labels.size() != takes) {
      throw UsageError("tallowin decode: --labels: " + labels[0] + " is no folder, and " +
                       std::to_string(takes) +
                       " recordings need a folder or one file each (see 'tallowin decode --help')");
    }
    return labels;
  }
  std::error_code error;
  if (std::filesystem::create_directories(labels[0], error)) madeFolder = labels[0];
  if (error) {
    throw tape::FileError(tape::FileError::Action::Create, labels[0], error.message());
  }
  std::vector<std::string> paths;
  std::map<std::string, int> used;
  for (const std::string& recording : arguments.recordings) {
    std::string stem =
        recording == "-" ? "stdin" : std::filesystem::path(recording).stem().string();
    if (++used[stem] > 1) stem.append("-").append(std::to_string(used[stem]));
    paths.push_back((std::filesystem::path(labels[0]) / (stem + ".txt")).string());
  }
  return paths;
}

std::string TapeFormat(const std::string& tape) {
  return convert::TapeKindForPath(tape) == convert::TapeKind::Cas ? "cas" : "m5";
}

// The outputs of a decoding, checked before the recordings are opened.
struct DecodeOutputs {
  Outputs outputs{"decode"};
  std::vector<std::string> labels;  // one per take
  std::string madeFolder;           // the labels' folder, when this run made it
};

void PrepareOutputs(const DecodeArguments& arguments, DecodeOutputs& prepared) {
  // Cairo is loaded at run time: where it cannot be, the run ends before anything is made.
  if (!arguments.picture.empty()) picture::RequireDrawing();
  prepared.labels = LabelPaths(arguments, prepared.madeFolder);
  Outputs& outputs = prepared.outputs;
  outputs.Add(OutputKind::Tape, arguments.tape, {"m5", "cas"}, "a tape is .m5 or .cas");
  if (!arguments.report.empty()) outputs.Add(OutputKind::Report, arguments.report);
  for (const std::string& path : prepared.labels) outputs.Add(OutputKind::Labels, path);
  if (!arguments.picture.empty()) {
    outputs.Add(OutputKind::Picture, arguments.picture, {"png", "svg"},
                "a picture is .png or .svg");
  }
  outputs.Check(arguments.recordings, arguments.force);
}

jobs::DecodeJobRequest RequestFor(const DecodeArguments& arguments, tape::ReplacementBatch* batch) {
  jobs::DecodeJobRequest request;
  for (std::size_t k = 0; k < arguments.recordings.size(); ++k) {
    request.takes.push_back({arguments.recordings[k], ChannelModeOf(arguments.channels[k].kind),
                             arguments.channels[k].index, PolarityModeOf(arguments.polarities[k])});
  }
  request.tape = arguments.tape;
  request.dropBad = arguments.dropBad;
  request.batch = batch;
  // Nothing shown or written of the blocks: only their counts are kept.
  if (arguments.quiet && arguments.report.empty() && arguments.labels.empty() &&
      arguments.picture.empty()) {
    request.keep = convert::KeepBlocks::Count;
  }
  return request;
}

// A picture is drawn as its name's ending says (Outputs has checked it is .png or .svg); one on
// standard output or a device, which has no ending, as PNG.
picture::FileFormat PictureFormatOf(const std::string& path) {
  return std::filesystem::path(path).has_extension() ? picture::FileFormatForPath(path)
                                                     : picture::FileFormat::Png;
}

// Whether standard output carries a document (the tape, the report, a label track or the
// picture): the block lines and the summary then go to standard error, so that the document is
// all a reader there gets.
bool DocumentOnStandardOutput(const DecodeArguments& arguments) {
  const auto dash = [](const std::string& path) { return path == "-"; };
  return dash(arguments.tape) || dash(arguments.report) || dash(arguments.picture) ||
         std::any_of(arguments.labels.begin(), arguments.labels.end(), dash);
}

void WriteFileReport(const std::string& path, const std::vector<tape::FileId>& inputs,
                     tape::ReplacementBatch* batch,
                     const std::function<void(report::TextSink&)>& write) {
  FileSink sink(path, inputs, batch);
  write(sink);
  sink.Close();
}

// The outputs checked (PrepareOutputs), the job called, the result's files written, its text
// printed.
int Decode(const DecodeArguments& arguments, DecodeOutputs& prepared) {
  const std::size_t takes = arguments.recordings.size();
  const bool listing = !arguments.quiet;
  ProgressBar bar(report::DisplayName(arguments.recordings[0]), !arguments.quiet);
  ListingSink lines(DocumentOnStandardOutput(arguments), [&bar] { bar.Clear(); });
  report::TextReport text(lines, report::TextReport::Style::Decode);

  jobs::DecodeJobRequest request = RequestFor(arguments, prepared.outputs.Batch());
  // With several takes the bar starts again with each take's first news of either kind.
  std::size_t shown = 0;
  const auto begin = [&](std::size_t take) {
    if (takes == 1 || take + 1 <= shown) return;
    shown = take + 1;
    bar.Restart("take " + std::to_string(take + 1) + ": " +
                report::DisplayName(arguments.recordings[take]));
  };
  request.progress = [&](std::size_t take, double fraction) {
    begin(take);
    bar.Update(fraction);
  };
  // A lone recording's block lines as soon as the decoder has settled each.
  request.settled = [&](std::size_t take, const decode::DecodedBlock& block) {
    begin(take);
    bar.BlockFound();
    if (listing && takes == 1) text.Block(block);
  };
  const jobs::DecodeJobResult result = jobs::RunDecodeJob(request);
  bar.Clear();
  for (const convert::LeftOutBlock& block : result.summary.leftOut)
    Warn(report::LeftOutText(block, report::Clock::Seconds));

  if (listing && takes == 1) {
    for (const decode::UnreadStretch& stretch : result.outcome.takes.front().unread)
      text.Unread(stretch);
    text.Summary(result.summary);
  } else if (listing) {
    jobs::FeedResult(result, {&text});
  }

  const std::vector<tape::FileId> inputs = FileIdsOf(arguments.recordings);
  tape::ReplacementBatch* batch = prepared.outputs.Batch();
  if (!arguments.report.empty()) {
    WriteFileReport(arguments.report, inputs, batch, [&](report::TextSink& sink) {
      report::JsonReport json(sink, nlohmann::ordered_json::object(),
                              report::TapeEntry{arguments.tape, TapeFormat(arguments.tape)});
      jobs::FeedResult(result, {&json});
    });
  }
  for (std::size_t k = 0; k < prepared.labels.size(); ++k) {
    WriteFileReport(prepared.labels[k], inputs, batch, [&](report::TextSink& sink) {
      report::LabelReport labels(sink);
      jobs::FeedTakeAlone(result, k, labels);
    });
  }
  if (!arguments.picture.empty() && !result.Merged()) {
    const std::vector<std::uint8_t> bytes = picture::RecordingPictureBytes(
        result.outcome.takes.front(), PictureFormatOf(arguments.picture));
    WriteFileReport(arguments.picture, inputs, batch, [&](report::TextSink& sink) {
      sink.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
  }
  prepared.outputs.Commit();
  return ExitStatusOf(result.verdict);
}

// The tape just written, split into its programs in the --split folder.
void SplitTape(const DecodeArguments& arguments) {
  std::vector<convert::LeftOutBlock> leftOut;
  WriteProgramFiles("decode", convert::ReadTape(arguments.tape).blocks, arguments.split,
                    convert::TapeKindForPath(arguments.tape), arguments.recordings, arguments.force,
                    leftOut);
  for (const convert::LeftOutBlock& block : leftOut)
    Warn(report::LeftOutText(block, report::Clock::Seconds));
}

}  // namespace

int RunDecode(const DecodeArguments& arguments) {
  DecodeOutputs prepared;
  try {
    PrepareOutputs(arguments, prepared);
    const int status = Decode(arguments, prepared);
    if (!arguments.split.empty()) SplitTape(arguments);
    return status;
  } catch (...) {
    // A failed run leaves nothing of its own behind, the folder it made for labels included
    // (its temporaries are gone by now, so it is empty).
    if (!prepared.madeFolder.empty()) ::rmdir(prepared.madeFolder.c_str());
    throw;
  }
}

std::vector<FileReport> RecordingsInfo(const std::vector<std::string>& recordings,
                                       std::optional<FileReport>& merged) {
  std::vector<FileReport> reports;
  std::vector<convert::DecodeOutcome> takes;
  std::vector<std::string> decoded;
  for (const std::string& path : recordings) {
    FileReport file;
    try {
      ProgressBar bar(report::DisplayName(path), true);
      convert::DecodeOutcome outcome =
          convert::InspectRecording(path, [&bar](double fraction) { bar.Update(fraction); });
      bar.Clear();
      if (outcome.found == 0) {
        // In decode's words, with the signal it could not read.
        throw tape::Error(
            convert::NoBlockMessage(convert::RecordingName(path), false, outcome.unread));
      }
      report::StringSink text;
      report::StringSink json;
      report::TextReport textReport(text, report::TextReport::Style::Info);
      report::JsonReport jsonReport(json, {{"file", path}, {"kind", "recording"}}, std::nullopt);
      report::FeedRecording({&textReport, &jsonReport}, path, outcome);
      file.text = text.Text();
      file.json = nlohmann::ordered_json::parse(json.Text());
      file.status = StatusOf(report::CountsOf(outcome));
      takes.push_back(std::move(outcome));
      decoded.push_back(path);
    } catch (const std::exception& failure) {
      file = FailedReport(path, failure.what());
    }
    reports.push_back(std::move(file));
  }

  if (takes.size() >= 2) {
    FileReport table;
    std::string text =
        "merged as takes of one tape (" + std::to_string(takes.size()) + " takes):\n";
    try {
      // Named "Take N" in a mismatch, as info lists them.
      const jobs::DecodeJobResult result =
          jobs::ResultOf(decoded, convert::MergeTakeOutcomes(std::move(takes), {}));
      report::StringSink lines;
      report::StringSink json;
      report::TextReport textReport(lines, report::TextReport::Style::Decode);
      report::JsonReport jsonReport(json, {{"kind", "merged"}, {"files", decoded}}, std::nullopt);
      jobs::FeedResult(result, {&textReport, &jsonReport});
      text += lines.Text();
      table.json = nlohmann::ordered_json::parse(json.Text());
      table.status = ExitStatusOf(result.verdict);
    } catch (const std::exception& mismatch) {
      // Recordings of different tapes are worth looking at one by one all the same.
      text += "  not takes of one tape: " + std::string(mismatch.what()) + "\n";
      table.json = {{"kind", "merged"}, {"files", decoded}, {"error", mismatch.what()}};
    }
    table.text = text;
    merged = std::move(table);
  }
  return reports;
}

}  // namespace cli
