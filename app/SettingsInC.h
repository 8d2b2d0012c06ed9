// ConversionSettings to and from their C form at the window module's boundary. Header-only, so
// each side builds it with its own runtime.
#pragma once

#include "ConversionSettings.h"
#include "WindowModule.h"

namespace app {

inline ConversionSettings FromC(const TallowinSettings& c) {
  ConversionSettings settings;
  settings.Type = c.type == kTallowinWaveToM5        ? ConversionType::WaveToM5
                  : c.type == kTallowinRecordingToM5 ? ConversionType::RecordingToM5
                                                     : ConversionType::M5ToWave;
  settings.Source = c.source;
  settings.Destination = c.destination;
  settings.SampleRateText = c.sampleRateText;
  settings.Inverted = c.inverted != 0;
  settings.FixChecksum = c.fixChecksum != 0;
  settings.Silent = c.silent != 0;
  return settings;
}

// The texts point into settings, which must outlive the result.
inline TallowinSettings ToC(const ConversionSettings& settings) {
  const int type = settings.Type == ConversionType::WaveToM5        ? kTallowinWaveToM5
                   : settings.Type == ConversionType::RecordingToM5 ? kTallowinRecordingToM5
                                                                    : kTallowinM5ToWave;
  return {type,
          settings.Source.c_str(),
          settings.Destination.c_str(),
          settings.SampleRateText.c_str(),
          settings.Inverted ? 1 : 0,
          settings.FixChecksum ? 1 : 0,
          settings.Silent ? 1 : 0};
}

}  // namespace app
