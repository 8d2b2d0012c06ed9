#include "FormLogic.h"

#include <cstdint>
#include <exception>

#include "FailureReport.h"
#include "IntegerText.h"
#include "TapeConvert.h"

namespace app {

int FormCreate(FormView& view, const ConversionSettings& commandLine) {
  view.ClearMemo();
  // The switches were applied to the start values, so this is the whole start state; setting it
  // brings the option boxes in line with the type.
  view.SetSettings(commandLine);
  if (!commandLine.Silent) return 0;

  int status = 0;
  try {
    Button1Click(view);
  } catch (const std::exception& failure) {
    view.ShowMessage(MessageKind::Error, FailureMessage(failure));
    status = 1;
  }
  view.RequestTermination();
  return status;
}

void Button1Click(FormView& view) {
  view.ClearMemo();
  RunConversion(view.Settings(), view);
}

void ConvertClicked(FormView& view) {
  try {
    Button1Click(view);
  } catch (const std::exception& failure) {
    view.ReportFailure(FailureReportText(FailureMessage(failure)));
  }
}

void RunConversion(const ConversionSettings& settings, FormView& view) {
  // First, for both types: a bad text fails before any file is opened or created.
  const std::int32_t sampleRate = StrToInt(settings.SampleRateText);

  if (settings.Type == ConversionType::WaveToM5) {
    tape::WaveToM5(settings.Source, settings.Destination, settings.Inverted);
  } else {
    tape::M5ToWave(settings.Source, settings.Destination, settings.FixChecksum, sampleRate);
  }

  if (!settings.Silent) view.ShowMessage(MessageKind::Information, "Done");
}

}  // namespace app
