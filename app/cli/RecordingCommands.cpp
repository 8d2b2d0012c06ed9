// decode and info of recordings. Each recording is decoded once; with several, the takes'
// blocks are merged from those same decodings. Every output is checked before the decoding
// starts, and all of them take their names together at the end.
#include "RecordingCommands.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "DecodeTakes.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "JsonReport.h"
#include "LabelReport.h"
#include "Outputs.h"
#include "ProgramFiles.h"
#include "ProgressBar.h"
#include "RecordingPicture.h"
#include "StandardStreams.h"
#include "TakeMerge.h"
#include "TapeFile.h"
#include "TextReport.h"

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

int StatusOf(const report::StatusCounts& counts) {
  return counts.Clean() ? kExitDone : kExitDamaged;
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

convert::DecodeRequest RequestFor(const DecodeArguments& arguments, std::size_t take,
                                  ProgressBar& bar, tape::ReplacementBatch* batch) {
  convert::DecodeRequest request;
  request.recording = arguments.recordings[take];
  request.tape = arguments.tape;
  request.channel = ChannelModeOf(arguments.channels[take].kind);
  request.channelIndex = arguments.channels[take].index;
  request.polarity = PolarityModeOf(arguments.polarities[take]);
  request.dropBad = arguments.dropBad;
  request.batch = batch;
  request.progress = [&bar](double fraction) { bar.Update(fraction); };
  return request;
}

// A picture is drawn as its name's ending says (Outputs has checked it is .png or .svg); one on
// standard output or a device, which has no ending, as PNG.
picture::FileFormat PictureFormatOf(const std::string& path) {
  return std::filesystem::path(path).has_extension() ? picture::FileFormatForPath(path)
                                                     : picture::FileFormat::Png;
}

// The text goes to standard output, or to standard error when the tape goes there.
bool ListsBlocks(const DecodeArguments& arguments) {
  return !arguments.quiet && arguments.report != "-";
}

void WriteFileReport(const std::string& path, const std::vector<tape::FileId>& inputs,
                     tape::ReplacementBatch* batch,
                     const std::function<void(report::TextSink&)>& write) {
  FileSink sink(path, inputs, batch);
  write(sink);
  sink.Close();
}

// The --report file, when one is asked for, fed by feed.
void WriteJsonReport(const DecodeArguments& arguments, const std::vector<tape::FileId>& inputs,
                     tape::ReplacementBatch* batch,
                     const std::function<void(report::Report&)>& feed) {
  if (arguments.report.empty()) return;
  WriteFileReport(arguments.report, inputs, batch, [&](report::TextSink& sink) {
    report::JsonReport json(sink, nlohmann::ordered_json::object(),
                            report::TapeEntry{arguments.tape, TapeFormat(arguments.tape)});
    feed(json);
  });
}

int DecodeOne(const DecodeArguments& arguments, DecodeOutputs& prepared) {
  const bool listing = ListsBlocks(arguments);
  ProgressBar bar(report::DisplayName(arguments.recordings[0]), !arguments.quiet);
  ListingSink lines(arguments.tape == "-", [&bar] { bar.Clear(); });
  report::TextReport text(lines, report::TextReport::Style::Decode);

  convert::DecodeRequest request = RequestFor(arguments, 0, bar, prepared.outputs.Batch());
  if (!listing && arguments.report.empty() && arguments.labels.empty() &&
      arguments.picture.empty()) {
    request.keep = convert::DecodeRequest::Keep::Count;
  }
  // Each block's line as soon as the decoder has settled it.
  request.settled = [&](const decode::DecodedBlock& block) {
    bar.BlockFound();
    if (listing) text.Block(block);
  };
  const convert::DecodeOutcome outcome = convert::DecodeRecording(request);
  bar.Clear();
  for (const std::string& warning : outcome.warnings) Warn(warning);

  const report::StatusCounts counts = report::CountsOf(outcome);
  report::SummaryEntry summary;
  summary.counts = counts;
  summary.warnings = outcome.warnings;
  if (listing) {
    for (const decode::UnreadStretch& stretch : outcome.unread) text.Unread(stretch);
    text.Summary(summary);
  }

  const std::vector<tape::FileId> inputs = FileIdsOf(arguments.recordings);
  tape::ReplacementBatch* batch = prepared.outputs.Batch();
  WriteJsonReport(arguments, inputs, batch, [&](report::Report& json) {
    report::FeedRecording({&json}, arguments.recordings[0], outcome);
  });
  if (!prepared.labels.empty()) {
    WriteFileReport(prepared.labels[0], inputs, batch, [&](report::TextSink& sink) {
      report::LabelReport labels(sink);
      report::FeedRecording({&labels}, arguments.recordings[0], outcome);
    });
  }
  if (!arguments.picture.empty()) {
    const std::vector<std::uint8_t> bytes =
        picture::RecordingPictureBytes(outcome, PictureFormatOf(arguments.picture));
    WriteFileReport(arguments.picture, inputs, batch, [&](report::TextSink& sink) {
      sink.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
  }
  prepared.outputs.Commit();
  return StatusOf(counts);
}

int DecodeSeveral(const DecodeArguments& arguments, DecodeOutputs& prepared) {
  ProgressBar bar(report::DisplayName(arguments.recordings[0]), !arguments.quiet);
  std::vector<convert::DecodeRequest> requests;
  for (std::size_t k = 0; k < arguments.recordings.size(); ++k) {
    convert::DecodeRequest request = RequestFor(arguments, k, bar, prepared.outputs.Batch());
    const std::string label =
        "take " + std::to_string(k + 1) + ": " + report::DisplayName(arguments.recordings[k]);
    // The bar starts again with the take's first news of either kind.
    const auto begin = [&bar, label, started = std::make_shared<bool>(false)] {
      if (!*started) bar.Restart(label), *started = true;
    };
    request.progress = [&bar, begin](double fraction) {
      begin();
      bar.Update(fraction);
    };
    request.settled = [&bar, begin](const decode::DecodedBlock&) {
      begin();
      bar.BlockFound();
    };
    requests.push_back(std::move(request));
  }
  const convert::TakesOutcome outcome =
      convert::DecodeTakes(requests, arguments.tape, arguments.dropBad);
  bar.Clear();
  std::vector<std::string> warnings = outcome.warnings;
  for (const convert::DecodeOutcome& take : outcome.takes) {
    for (const std::string& warning : take.warnings) Warn(warning);
    warnings.insert(warnings.end(), take.warnings.begin(), take.warnings.end());
  }
  for (const std::string& warning : outcome.warnings) Warn(warning);

  const std::size_t takes = outcome.takes.size();
  const report::SummaryEntry summary = report::TakesSummary(outcome, warnings);
  const auto feedAll = [&](report::Report& to) {
    report::FeedTakes({&to}, arguments.recordings, outcome, summary);
  };

  if (ListsBlocks(arguments)) {
    ListingSink lines(arguments.tape == "-", {});
    report::TextReport text(lines, report::TextReport::Style::Decode);
    feedAll(text);
  }
  const std::vector<tape::FileId> inputs = FileIdsOf(arguments.recordings);
  tape::ReplacementBatch* batch = prepared.outputs.Batch();
  WriteJsonReport(arguments, inputs, batch, feedAll);
  for (std::size_t k = 0; k < prepared.labels.size(); ++k) {
    WriteFileReport(prepared.labels[k], inputs, batch, [&](report::TextSink& sink) {
      report::LabelReport labels(sink);
      report::FeedTakeAlone(labels, arguments.recordings[k], k, takes, outcome.takes[k]);
    });
  }
  prepared.outputs.Commit();
  return StatusOf(summary.counts);
}

// The tape just written, split into its programs in the --split folder.
void SplitTape(const DecodeArguments& arguments) {
  std::vector<std::string> warnings;
  WriteProgramFiles("decode", convert::ReadTape(arguments.tape).blocks, arguments.split,
                    convert::TapeKindForPath(arguments.tape), arguments.recordings, arguments.force,
                    warnings);
  for (const std::string& warning : warnings) Warn(warning);
}

}  // namespace

int RunDecode(const DecodeArguments& arguments) {
  DecodeOutputs prepared;
  try {
    PrepareOutputs(arguments, prepared);
    const int status = arguments.recordings.size() == 1 ? DecodeOne(arguments, prepared)
                                                        : DecodeSeveral(arguments, prepared);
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
        throw tape::Error("No tape block found in " +
                          (path == "-" ? std::string("the recording on standard input")
                                       : "the recording \"" + tape::AbsolutePath(path) + "\""));
      }
      report::StringSink text;
      report::StringSink json;
      report::TextReport textReport(text, report::TextReport::Style::Info);
      report::JsonReport jsonReport(json, {{"file", path}, {"kind", "recording"}}, std::nullopt);
      report::FeedRecording({&textReport, &jsonReport}, path, outcome);
      file.text = text.Text();
      file.json = nlohmann::ordered_json::parse(json.Text());
      file.status = StatusOf(report::CountsOf(outcome));
      for (const std::string& warning : outcome.warnings) Warn(warning);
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
      std::vector<std::vector<decode::DecodedBlock>> blocks;
      for (const convert::DecodeOutcome& take : takes) blocks.push_back(take.blocks);
      convert::TakesOutcome outcome;
      outcome.merged = decode::MergeTakes(blocks);
      outcome.takes = std::move(takes);
      outcome.unread = convert::UnreadByAll(outcome.takes, outcome.merged);
      const report::SummaryEntry summary = report::TakesSummary(outcome, {});
      report::StringSink lines;
      report::StringSink json;
      report::TextReport textReport(lines, report::TextReport::Style::Decode);
      report::JsonReport jsonReport(json, {{"kind", "merged"}, {"files", decoded}}, std::nullopt);
      report::FeedTakes({&textReport, &jsonReport}, decoded, outcome, summary);
      text += lines.Text();
      table.json = nlohmann::ordered_json::parse(json.Text());
      table.status = StatusOf(summary.counts);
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
