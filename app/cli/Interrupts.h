// SIGINT, SIGTERM and SIGHUP during a command: the temporaries of every output are removed, the
// old destinations stay as they were, and the program ends with 128 + the signal and one line.
// A signal that was ignored when the program started (nohup) stays ignored. A closed standard
// output no longer kills the program: its writes fail and say so.
#pragma once

namespace cli {

void InstallInterruptHandlers();

// For a command that Ctrl-C ends as a stop rather than a failure (record, play): from now on
// SIGINT only marks the stop, which StopRequested then tells, and cuts short a wait for a
// device. A second SIGINT ends the program as before, for a device that never returns.
void StopOnInterrupt();
bool StopRequested();

}  // namespace cli
