// What the window's memo and a silent run show of a decoded recording: the memo's lines, made
// by the reports' memo form. Formatting only.
#pragma once

#include <string>
#include <vector>

#include "DecodeJobResult.h"

namespace app {

// A line per block, e.g. `3  H "GAME"  31 bytes  good  at 1:02.35`, counted from 1, a line per
// unread stretch, then the summary, e.g. `4 blocks: 3 good, 1 not good (1 bad); WAV, 44100 Hz,
// 1 channel, 12.3 s`, and the warnings.
std::vector<std::string> RecordingReportLines(const jobs::DecodeJobResult& result);

// Seconds as m:ss.cc, e.g. 62.345 as "1:02.35", as the memo shows times.
std::string TimeText(double seconds);

}  // namespace app
