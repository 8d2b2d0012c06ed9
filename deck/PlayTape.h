// "play": a tape image synthesised straight into the sound card, for loading it into a machine.
// The samples are the synthesiser's, as "encode" writes them at the device's rate: at 0 dB they
// are exactly those, from the first block played (a tape played from block K sounds as the
// tape of blocks K on would). A level below 0 dB scales them, rounded to the nearest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SoundDevice.h"

namespace deck {

inline constexpr double kLowestLevelDb = -60.0;
inline constexpr double kHighestLevelDb = 0.0;  // the synthesiser already swings full scale

struct PlayProgress {
  std::size_t block = 0;   // being played, counted from 1 as the block lists count
  std::size_t blocks = 0;  // on the tape
  double secondsLeft = 0;
};

struct PlayRequest {
  std::vector<std::uint8_t> tape;  // ".m5" bytes, no ".cas" header
  std::size_t from = 1;            // the first block played, from 1
  double levelDb = 0;              // kLowestLevelDb to kHighestLevelDb
  bool fixChecksum = true;
  device::SoundOutput* output = nullptr;
  std::function<bool()> stopRequested;  // asked between chunks
  std::function<void(const PlayProgress&)> progress;
};

enum class PlayEnd { Played, Stopped };

struct PlayOutcome {
  PlayEnd end = PlayEnd::Played;
  PlayProgress last;  // where it was when it ended
};

// Throws tape::Error for a from past the tape's last block, a level outside its range, or a
// failure of the device.
PlayOutcome PlayTape(const PlayRequest& request);

}  // namespace deck
