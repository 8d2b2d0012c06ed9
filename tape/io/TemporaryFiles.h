// Every temporary file a replacement is written under, known to a signal handler: an interrupted
// run removes them, so that Ctrl-C leaves neither a half-written destination nor a
// ".NAME.tallowin-XXXXXX" behind.
#pragma once

#include <string>

namespace tape {

// A slot of the registry; kNoSlot when it was full (the temporary is then only removed by the
// ordinary paths).
inline constexpr int kNoSlot = -1;

int RegisterTemporary(const std::string& path) noexcept;
void UnregisterTemporary(int slot) noexcept;

// Unlinks every registered temporary. Async-signal-safe: for a signal handler.
void RemoveTemporariesNow() noexcept;

}  // namespace tape
