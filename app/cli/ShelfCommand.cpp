// Every tape is checked before any decoding starts, and takes its name as soon as its own
// recording is done: one that fails leaves the others' tapes in place. The recordings are
// handed out in order to a few threads; the table lists them in the order given, whatever
// order they finished in.
#include "ShelfCommand.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "DecodeChoices.h"
#include "DecodeRecording.h"
#include "ExitStatus.h"
#include "JsonReport.h"
#include "Outputs.h"
#include "ShelfReport.h"
#include "StandardStreams.h"
#include "TextReport.h"

namespace cli {
namespace {

std::string TapeFor(const std::string& recording) {
  return std::filesystem::path(recording).replace_extension(".m5").string();
}

}  // namespace

// Decodes each recording to its own tape on up to arguments.jobs threads, this one included, and
// then reports from rows once they have all joined. A recording's failure stays in its row and
// turns up in the final status; it doesn't stop the others.
int RunShelf(const DecodeArguments& arguments) {
  const std::vector<std::string>& recordings = arguments.recordings;
  Outputs outputs("decode");
  for (const std::string& recording : recordings) {
    outputs.Add(OutputKind::Tape, TapeFor(recording), {"m5"}, "a tape is .m5");
  }
  if (!arguments.report.empty()) outputs.Add(OutputKind::Report, arguments.report);
  outputs.Check(recordings, arguments.force);

  // Sized before the threads start and never resized, so each thread can fill its own element
  // without a lock.
  std::vector<report::ShelfRow> rows(recordings.size());
  std::atomic<std::size_t> next{0};
  std::mutex warnings;
  const auto work = [&] {
    // The atomic increment gives each index to one thread only. A thread stops at its first index
    // past the end.
    for (std::size_t k = next++; k < recordings.size(); k = next++) {
      report::ShelfRow& row = rows[k];
      row.file = recordings[k];
      row.tape = TapeFor(recordings[k]);
      try {
        convert::DecodeRequest request;
        request.recording = recordings[k];
        request.tape = row.tape;
        request.channel = ChannelModeOf(arguments.channels[k].kind);
        request.channelIndex = arguments.channels[k].index;
        request.polarity = PolarityModeOf(arguments.polarities[k]);
        request.dropBad = arguments.dropBad;
        request.keep = convert::DecodeRequest::Keep::Count;
        const convert::DecodeOutcome outcome = convert::DecodeRecording(request);
        row.counts = report::CountsOf(outcome);
        // Held until the try block ends, so one recording's warnings stay together.
        const std::lock_guard<std::mutex> lock(warnings);
        for (const convert::LeftOutBlock& block : outcome.leftOut)
          Warn(report::LeftOutText(block, report::Clock::Seconds));
      } catch (const std::exception& failure) {
        row.error = failure.what();
        // The lock taken in the try block was released by unwinding before this handler runs, so
        // taking the same mutex here cannot deadlock.
        const std::lock_guard<std::mutex> lock(warnings);
        Complain(failure.what());
      }
    }
  };
  // 8 jobs for 3 recordings become 3, and 0 jobs become 1.
  const std::size_t jobs = std::max<std::size_t>(1, std::min(arguments.jobs, recordings.size()));
  std::vector<std::thread> threads;
  // Counts from 1 because this thread is the first worker.
  for (std::size_t j = 1; j < jobs; ++j) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();

  // With the report on standard output the table is left out, as it would mix with the JSON there.
  if (!arguments.quiet && arguments.report != "-") {
    ListingSink(false, {}).Write(report::ShelfTable(rows));
  }
  if (!arguments.report.empty()) {
    FileSink sink(arguments.report, FileIdsOf(recordings), outputs.Batch());
    sink.Write(report::JsonText(report::ShelfJson(rows)));
    sink.Close();
    outputs.Commit();
  }
  int status = kExitDone;
  for (const report::ShelfRow& row : rows) {
    status = WorseStatus(status, ExitStatusOf(report::VerdictOf(row)));
  }
  return status;
}

}  // namespace cli
