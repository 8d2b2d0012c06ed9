// SIGINT, SIGTERM and SIGHUP during a command: the temporaries of every output are removed, the
// old destinations stay as they were, and the program ends with 128 + the signal and one line.
// A signal that was ignored when the program started (nohup) stays ignored. A closed standard
// output no longer kills the program: its writes fail and say so.
#pragma once

namespace cli {

void InstallInterruptHandlers();

}  // namespace cli
