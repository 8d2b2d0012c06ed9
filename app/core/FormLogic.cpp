#include "FormLogic.h"

#include <cstdint>
#include <exception>

#include "CommandLine.h"
#include "FailureReport.h"
#include "IntegerText.h"
#include "TapeConvert.h"

namespace app {

int FormCreate(FormView& view, const std::vector<std::string>& arguments) {
  view.ClearMemo();

  // Inverted and FixChecksum keep the values the window was built with.
  ConversionSettings start = view.Settings();
  start.Source.clear();
  start.Destination.clear();
  start.Type = ConversionType::WaveToM5;
  start.SampleRateText = "22050";
  start.Silent = false;
  view.SetSettings(start);

  // SetSettings brings the option boxes in line with whatever type the switches chose.
  const ConversionSettings settings = ApplyCommandLine(arguments, view.Settings());
  view.SetSettings(settings);
  if (!settings.Silent) return 0;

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
