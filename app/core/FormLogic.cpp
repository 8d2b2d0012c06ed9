#include "FormLogic.h"

#include <cstdint>
#include <exception>
#include <string>

#include "DecodeRecording.h"
#include "FailureReport.h"
#include "IntegerText.h"
#include "RecordingReport.h"
#include "TapeConvert.h"

namespace app {
namespace {

// "recording to m5": the tolerant decoder chooses polarity and channel per block, so neither
// option box nor the sample rate takes part.
int DecodeIntoTape(const ConversionSettings& settings, FormView& view) {
  convert::DecodeRequest request;
  request.recording = settings.Source;
  request.tape = settings.Destination;
  const convert::DecodeOutcome outcome = convert::DecodeRecording(request);

  for (const std::string& line : RecordingReportLines(outcome)) {
    view.AddMemoLine(line);
    if (settings.Silent) view.PrintLine(OutputStream::Out, line);
  }
  if (outcome.NotGood() > 0) {
    if (!settings.Silent) view.ShowMessage(MessageKind::Warning, NotGoodWarning(outcome));
    return kSomeBlocksNotGood;
  }
  if (!settings.Silent) view.ShowMessage(MessageKind::Information, "Done");
  return 0;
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
  } catch (const std::exception& failure) {
    view.ReportFailure(FailureReportText(FailureMessage(failure)));
  }
}

int RunConversion(const ConversionSettings& settings, FormView& view) {
  if (settings.Type == ConversionType::RecordingToM5) return DecodeIntoTape(settings, view);

  // First, for both exact types: a bad text fails before any file is opened or created.
  const std::int32_t sampleRate = StrToInt(settings.SampleRateText);

  if (settings.Type == ConversionType::WaveToM5) {
    tape::WaveToM5(settings.Source, settings.Destination, settings.Inverted);
  } else {
    tape::M5ToWave(settings.Source, settings.Destination, settings.FixChecksum, sampleRate);
  }

  if (!settings.Silent) view.ShowMessage(MessageKind::Information, "Done");
  return 0;
}

}  // namespace app
