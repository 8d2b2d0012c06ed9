// The exit statuses of the command line for scripts.
#pragma once

namespace cli {

inline constexpr int kExitDone = 0;     // done, and every block is good
inline constexpr int kExitFailed = 1;   // nothing usable: the line on standard error says why
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitDamaged = 3;  // done, but some block is bad, repaired or truncated
// Stopped by Ctrl-C (128 + SIGINT), where a stop leaves nothing done.
inline constexpr int kExitInterrupted = 130;

// Of two outcomes, the one a script must hear about first.
constexpr int WorseStatus(int a, int b) {
  auto rank = [](int s) {
    return s == kExitFailed ? 3 : s == kExitUsage ? 2 : s == kExitDamaged ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace cli
