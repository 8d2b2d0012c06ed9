// Both commands take Ctrl-C as a stop: record then writes what it has read, play stops the
// sound at once. Every file record writes is checked before the device is opened, and the name
// taken from the first header block when that block is read.
#include "DeviceCommands.h"

#include <algorithm>
#include <memory>

#include "AlsaDevice.h"
#include "DeckLines.h"
#include "ExitStatus.h"
#include "Interrupts.h"
#include "Outputs.h"
#include "PlayTape.h"
#include "RecordTape.h"
#include "StandardStreams.h"
#include "TapeFile.h"
#include "TapeText.h"
#include "TextReport.h"

namespace cli {
namespace {

device::DeviceRequest RequestFor(const DeviceChoice& choice) {
  device::DeviceRequest request;
  request.name = choice.name;
  request.rate = choice.rate;
  request.channels = choice.channels;
  return request;
}

// Used for a path given on the command line and for one named from the tape, so both meet the same
// extension rule.
void AddTape(Outputs& outputs, const std::string& path) {
  outputs.Add(OutputKind::Tape, path, {"m5", "cas"}, "a tape is .m5 or .cas");
}

// A stretch of the listing, unread or lost, in order of time.
struct Stretch {
  // The sort key alone; line already carries the text to print.
  double start = 0;
  std::string line;
};

}  // namespace

int RunRecord(const RecordArguments& arguments) {
  // Called before the device is opened, so a Ctrl-C from here on marks a stop instead of ending
  // the program.
  StopOnInterrupt();
  Outputs outputs("record");
  if (!arguments.tape.empty()) AddTape(outputs, arguments.tape);
  if (!arguments.keep.empty()) {
    outputs.Add(OutputKind::Recording, arguments.keep, {"wav", "flac"},
                "a kept recording is .wav or .flac");
  }
  outputs.Check({}, arguments.force);
  const std::unique_ptr<device::SoundInput> input =
      device::OpenCapture(RequestFor(arguments.device));

  const bool listing = !arguments.quiet;
  LiveLine meter(listing);
  // The hook wipes the meter, or a listing line would land on the text the meter left on the
  // terminal. It holds meter by reference, so meter is declared first and outlives it.
  ListingSink lines(false, [&meter] { meter.Clear(); });
  report::TextReport text(lines, report::TextReport::Style::Decode);

  deck::RecordRequest request;
  request.input = input.get();
  request.inputName = arguments.device.name;
  request.tape = arguments.tape;
  request.keep = arguments.keep;
  request.seconds = arguments.seconds;
  request.silenceSeconds = arguments.silenceSeconds;
  // Commit acts on this batch, not on the list of added paths, so a tape named only during the run
  // still takes its name with the others.
  request.batch = outputs.Batch();
  request.stopRequested = StopRequested;
  // Checks the tape's path once it is known. The kept recording is listed again, without its
  // extension rule, so that a tape name leading to the same file is refused.
  request.named = [&](const std::string& tape) {
    Outputs named("record");
    AddTape(named, tape);
    if (!arguments.keep.empty()) named.Add(OutputKind::Recording, arguments.keep);
    named.Check({}, arguments.force);
  };
  request.settled = [&](const decode::DecodedBlock& block) {
    if (listing) text.Block(block);
  };
  // Warn does not go through the listing sink, so the meter is wiped by hand. A stretch from 12 s
  // to 12.5 s is told as 0.5 s lost at 12 s.
  request.lost = [&](const deck::LostStretch& stretch) {
    meter.Clear();
    Warn("the input overran at " + report::SecondsText(stretch.startSeconds) +
         " s: " + report::SecondsText(stretch.endSeconds - stretch.startSeconds) +
         " s of the recording were lost, and stand as silence");
  };
  // The width is asked for at each level, so the line follows a terminal that is resized; with no
  // meter drawn, no line is built.
  request.level = [&](const deck::InputLevel& level) {
    if (meter.Drawing()) meter.Show(MeterLine(level, meter.Columns()));
  };
  const deck::RecordOutcome outcome = deck::RecordTape(request);
  meter.Clear();
  for (const std::string& warning : outcome.decoded.warnings) Warn(warning);

  // Counted outside the listing branch because the exit status needs it under --quiet too.
  report::StatusCounts counts = report::CountsOf(outcome.decoded);
  if (listing) {
    std::vector<Stretch> stretches;
    for (const decode::UnreadStretch& unread : outcome.decoded.unread) {
      stretches.push_back({unread.startSeconds, report::UnreadLine(unread)});
    }
    for (const deck::LostStretch& lost : outcome.lost) {
      stretches.push_back(
          {lost.startSeconds, report::LostLine(lost.startSeconds, lost.endSeconds)});
    }
    // The two lists were appended one after the other: unread at 5 s and 20 s and a loss at 12 s
    // print as 5, 12, 20. Being stable, the sort puts the unread stretch first when both start
    // together.
    std::stable_sort(stretches.begin(), stretches.end(),
                     [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
    for (const Stretch& stretch : stretches) lines.Write(stretch.line + "\n");
    report::SummaryEntry summary;
    summary.counts = counts;
    text.Summary(summary);
    if (arguments.tape.empty())
      lines.Write("tape: " + report::PrintableTapeText(outcome.tape) + "\n");
  }
  // Reached for a damaged tape as well: bad blocks change the exit status, not whether the files
  // are put in place. An exception before this line skips the renaming.
  outputs.Commit();
  // A recording with a hole in it is not whole, whatever its blocks say.
  return counts.Clean() && outcome.lost.empty() ? kExitDone : kExitDamaged;
}

int RunPlay(const PlayArguments& arguments) {
  StopOnInterrupt();
  // Read before the device is opened, so a tape that cannot be read fails without taking the sound
  // card.
  const convert::TapeImage image = convert::ReadTape(arguments.tape);
  const std::unique_ptr<device::SoundOutput> output =
      device::OpenPlayback(RequestFor(arguments.device));
  LiveLine progress(!arguments.quiet);

  deck::PlayRequest request;
  request.tape = image.blocks;
  request.from = arguments.from;
  request.levelDb = arguments.levelDb;
  request.fixChecksum = arguments.fixChecksum;
  request.output = output.get();
  request.stopRequested = StopRequested;
  request.progress = [&](const deck::PlayProgress& now) {
    if (progress.Drawing()) progress.Show(PlayLine(now, progress.Columns()));
  };
  const deck::PlayOutcome outcome = deck::PlayTape(request);
  progress.Clear();
  // Stopped in block 3 of 7, the message offers --from 3, the block that was cut off rather than
  // the one after it.
  if (outcome.end == deck::PlayEnd::Stopped) {
    Complain("stopped while playing block " + std::to_string(outcome.last.block) + " of " +
             std::to_string(outcome.last.blocks) + " (--from " +
             std::to_string(outcome.last.block) + " plays on from it)");
    return kExitInterrupted;
  }
  return kExitDone;
}

}  // namespace cli
