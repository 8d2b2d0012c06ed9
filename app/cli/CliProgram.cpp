// One catch at the edge: a usage error is status 2, any other failure status 1 with its one
// line; a command that ran says 0 or 3 itself.
#include "CliProgram.h"

#include <exception>
#include <optional>
#include <variant>

#include "CliArguments.h"
#include "ExitStatus.h"
#include "FileReport.h"
#include "RecordingCommands.h"
#include "StandardStreams.h"
#include "TapeCommands.h"

namespace cli {
namespace {

FileReport Failed(const std::string& path, const std::exception& failure) {
  FileReport report;
  report.status = kExitFailed;
  report.error = failure.what();
  report.json = {{"file", path}, {"error", report.error}};
  return report;
}

int RunInfo(const InfoArguments& arguments) {
  std::vector<std::optional<FileReport>> reports(arguments.files.size());
  std::vector<std::string> recordings;
  std::vector<std::size_t> recordingSlots;
  for (std::size_t i = 0; i < arguments.files.size(); ++i) {
    const std::string& path = arguments.files[i];
    if (!LooksLikeTape(path)) {
      recordings.push_back(path);
      recordingSlots.push_back(i);
      continue;
    }
    try {
      reports[i] = TapeInfo(path);
    } catch (const std::exception& failure) {
      reports[i] = Failed(path, failure);
    }
  }
  std::optional<FileReport> merged;
  if (!recordings.empty()) {
    std::vector<FileReport> found = RecordingsInfo(recordings, merged);
    for (std::size_t k = 0; k < found.size(); ++k) reports[recordingSlots[k]] = std::move(found[k]);
  }

  int status = kExitDone;
  std::string text;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  auto add = [&](const FileReport& report) {
    status = WorseStatus(status, report.status);
    if (!report.error.empty()) Complain(report.error);
    if (!report.text.empty()) text += (text.empty() ? "" : "\n") + report.text;
    list.push_back(report.json);
  };
  for (const auto& report : reports) add(*report);
  if (merged) add(*merged);

  if (arguments.json) {
    const nlohmann::ordered_json& document = list.size() == 1 ? list.front() : list;
    WriteStandardOutput(JsonText(document));
  } else {
    WriteStandardOutput(text);
  }
  return status;
}

int Run(const Command& command) {
  if (const auto* help = std::get_if<HelpText>(&command)) {
    WriteStandardOutput(help->text);
    return kExitDone;
  }
  if (const auto* decode = std::get_if<DecodeArguments>(&command)) return RunDecode(*decode);
  if (const auto* encode = std::get_if<EncodeArguments>(&command)) return RunEncode(*encode);
  if (const auto* info = std::get_if<InfoArguments>(&command)) return RunInfo(*info);
  return RunConvert(std::get<ConvertArguments>(command));
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments) {
  try {
    const Command command = ParseCliArguments(arguments);
    return Run(command);
  } catch (const UsageError& usage) {
    WriteErrorLine(usage.what());
    return kExitUsage;
  } catch (const std::exception& failure) {
    Complain(failure.what());
    return kExitFailed;
  }
}

}  // namespace cli
