#include "FormLogic.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "DecodeRecording.h"
#include "DecodeResult.h"
#include "Errors.h"
#include "FailureReport.h"
#include "FileHead.h"
#include "IntegerText.h"
#include "RecordingPicture.h"
#include "RecordingReport.h"
#include "TapeConvert.h"

namespace app {
namespace {

RecordingPictureView PictureViewOf(const convert::DecodeOutcome& outcome,
                                   const std::vector<std::string>& reportLines) {
  RecordingPictureView view;
  view.picture = picture::PictureOf(outcome);
  // The report lists the blocks first, one line each, in the outcome's order.
  const std::size_t blocks = std::min(outcome.blocks.size(), reportLines.size());
  view.blockLines.assign(reportLines.begin(), reportLines.begin() + blocks);
  for (const decode::UnreadStretch& stretch : outcome.unread) {
    view.unreadLines.push_back("Signal not read from " + TimeText(stretch.startSeconds) + " to " +
                               TimeText(stretch.endSeconds));
  }
  return view;
}

// Synthesising a recording's bytes as if they were blocks would write a recording of noise
// many times the source's size, and call it done.
void RefuseRecordingAsTape(const std::string& source) {
  const convert::FileKind kind = convert::FileKindAt(source);
  if (!convert::IsRecording(kind)) return;
  throw tape::Error("The source \"" + tape::AbsolutePath(source) + "\" is a recording (" +
                    convert::FileKindText(kind) +
                    "), not a tape: choose \"wave to m5\" or \"recording to m5\"");
}

// The engine refuses a destination that is the source itself, and says so more exactly.
bool IsTheSource(const std::string& destination, const std::string& source) {
  struct stat d, s;
  return ::stat(destination.c_str(), &d) == 0 && ::stat(source.c_str(), &s) == 0 &&
         d.st_dev == s.st_dev && d.st_ino == s.st_ino;
}

// What a destination of the other kind than the type writes would be replaced by: a tape (a
// game, perhaps the only copy) by a recording, or a recording by a tape. Either is a name
// chosen by mistake.
std::optional<convert::FileKind> KindReplaced(const ConversionSettings& settings) {
  if (IsTheSource(settings.Destination, settings.Source)) return std::nullopt;
  return convert::ExistingFileKind(settings.Destination);
}

void RefuseTapeOverRecording(const ConversionSettings& settings, const char* type) {
  const auto kind = KindReplaced(settings);
  if (!kind || !convert::IsRecording(*kind)) return;
  throw tape::Error("The destination \"" + tape::AbsolutePath(settings.Destination) +
                    "\" is a recording (" + convert::FileKindText(*kind) + "): \"" + type +
                    "\" writes a tape, so choose another destination");
}

void RefuseRecordingOverTape(const ConversionSettings& settings) {
  const auto kind = KindReplaced(settings);
  if (!kind || !convert::IsTapeImage(*kind)) return;
  throw tape::Error("The destination \"" + tape::AbsolutePath(settings.Destination) +
                    "\" is a tape image: \"m5 to wave\" writes a recording, so choose another "
                    "destination");
}

// "wave to m5" writes an empty tape where it finds no block, as it must; a regular file of no
// bytes is that tape.
bool WroteEmptyTape(const std::string& destination) {
  struct stat st;
  return ::stat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The window's progress bar and Cancel, for a run that is not silent: throwing from here unwinds
// the conversion, whose destination is still under its temporary name.
std::function<void(double)> ProgressOf(const ConversionSettings& settings, FormView& view) {
  if (settings.Silent) return nullptr;
  return [&view](double fraction) {
    view.ShowProgress(fraction);
    if (view.CancelRequested()) throw ConversionCancelled();
  };
}

// "recording to m5": the tolerant decoder chooses polarity and channel per block, so neither
// option box nor the sample rate takes part.
int DecodeIntoTape(const ConversionSettings& settings, FormView& view) {
  convert::DecodeRequest request;
  request.recording = settings.Source;
  request.tape = settings.Destination;
  request.progress = ProgressOf(settings, view);
  const convert::DecodeOutcome outcome = convert::DecodeRecording(request);

  const std::vector<std::string> lines = RecordingReportLines(outcome);
  for (const std::string& line : lines) {
    view.AddMemoLine(line);
    if (settings.Silent) view.PrintLine(OutputStream::Out, line);
  }
  if (settings.Silent) return outcome.NotGood() > 0 ? kSomeBlocksNotGood : 0;

  view.ShowRecording(PictureViewOf(outcome, lines));
  const ResultMessage message =
      DecodeResultMessage(outcome, convert::TapeKindForPath(settings.Destination));
  view.ShowDetailedMessage(message.kind, message.text, message.details);
  return outcome.NotGood() > 0 ? kSomeBlocksNotGood : 0;
}

}  // namespace

int FormCreate(FormView& view, const ConversionSettings& commandLine) {
  view.ClearMemo();
  // The switches were applied to the start values, so this is the whole start state; setting it
  // brings the option boxes in line with the type.
  view.SetSettings(commandLine);
  if (!commandLine.Silent) return 0;

  int status = 0;
  try {
    status = Button1Click(view);
  } catch (const std::exception& failure) {
    const std::string message = FailureMessage(failure);
    // For the script that started the run, then for the person who sees the window.
    view.PrintLine(OutputStream::Err, message);
    view.ShowMessage(MessageKind::Error, message);
    status = 1;
  }
  view.RequestTermination();
  return status;
}

int Button1Click(FormView& view) {
  view.ClearMemo();
  return RunConversion(view.Settings(), view);
}

void ConvertClicked(FormView& view) {
  try {
    Button1Click(view);
  } catch (const ConversionCancelled& cancelled) {
    view.AddMemoLine(cancelled.what());
  } catch (const std::exception& failure) {
    view.ReportFailure(FailureReportText(FailureMessage(failure)));
  }
}

int RunConversion(const ConversionSettings& settings, FormView& view) {
  if (settings.Type == ConversionType::RecordingToM5) {
    RefuseTapeOverRecording(settings, "recording to m5");
    return DecodeIntoTape(settings, view);
  }

  // First, for both exact types: a bad text fails before any file is opened or created.
  const std::int32_t sampleRate = StrToInt(settings.SampleRateText);

  if (settings.Type == ConversionType::WaveToM5) {
    RefuseTapeOverRecording(settings, "wave to m5");
    tape::WaveToM5(settings.Source, settings.Destination, settings.Inverted,
                   tape::Progress(ProgressOf(settings, view)));
    if (!settings.Silent && WroteEmptyTape(settings.Destination)) {
      view.AddMemoLine("No block was found: the tape written is empty.");
      view.AddMemoLine(
          "\"recording to m5\" reads recordings at any rate, and those of other programs.");
    }
  } else {
    RefuseRecordingAsTape(settings.Source);
    RefuseRecordingOverTape(settings);
    tape::M5ToWave(settings.Source, settings.Destination, settings.FixChecksum, sampleRate,
                   tape::Progress(ProgressOf(settings, view)));
  }

  if (!settings.Silent) view.ShowMessage(MessageKind::Information, "Done");
  return 0;
}

}  // namespace app
