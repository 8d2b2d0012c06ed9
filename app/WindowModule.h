// The boundary between the program and the window module, which the program loads at run time
// only when a window is wanted. The module holds the window alone; the front end's core and the
// engine stay in the program, which hands the module its Convert action and start-up as plain C
// functions. The program carries its own C++ runtime (linked in for a faster start) and the
// module uses the shared one with Qt, so nothing of C++ crosses here: no classes, no strings,
// no exceptions, and no memory allocated on one side is freed on the other.
#pragma once

extern "C" {

// What a conversion does (not a position in the window's list).
enum TallowinType { kTallowinWaveToM5 = 0, kTallowinM5ToWave = 1, kTallowinRecordingToM5 = 2 };
enum TallowinMessageKind { kTallowinInformation = 0, kTallowinWarning = 1, kTallowinError = 2 };
enum TallowinStream { kTallowinOut = 0, kTallowinErr = 1 };

// The ConversionSettings. Texts are NUL-terminated bytes that stay with whoever filled the
// struct; the flags are 0 or 1.
struct TallowinSettings {
  int type;
  const char* source;
  const char* destination;
  const char* sampleRateText;
  int inverted;
  int fixChecksum;
  int silent;
};

// The picture of a decoded recording (picture::PictureInput) with the report's line for each block
// and unread stretch. Arrays and texts stay with whoever filled the struct.
enum TallowinBlockState {
  kTallowinGood = 0,
  kTallowinRepaired = 1,
  kTallowinBad = 2,
  kTallowinTruncated = 3
};
struct TallowinLevel {
  float low;
  float high;
};
struct TallowinSpan {
  double startSeconds;
  double endSeconds;
  int state;         // a TallowinBlockState; unused for an unread stretch
  const char* line;  // its line of the report
};
struct TallowinRecording {
  double seconds;
  double secondsPerLevel;
  const TallowinLevel* levels;
  unsigned long levelCount;
  const TallowinSpan* blocks;
  unsigned long blockCount;
  const TallowinSpan* unread;
  unsigned long unreadCount;
};

// The main window as the program's front end works it (its FormView). Every call returns 0, or
// -1 when it could not be done (memory ran out); the texts it is given are copied.
struct TallowinView {
  void* self;
  // *settings stays valid until the next call on this view.
  int (*settings)(void* self, TallowinSettings* settings);
  int (*setSettings)(void* self, const TallowinSettings* settings);
  int (*clearMemo)(void* self);
  int (*addMemoLine)(void* self, const char* line);
  // One line for the script that started the program, on its standard output or error.
  int (*printLine)(void* self, int stream, const char* line);
  int (*showMessage)(void* self, int kind, const char* text);
  // The default failure report, captioned with the application's title.
  int (*reportFailure)(void* self, const char* text);
  int (*requestTermination)(void* self);
  // A box with details behind a button of its own.
  int (*showDetailedMessage)(void* self, int kind, const char* text, const char* details);
  // Called on the conversion's thread: how far it has come (0 to 1), and in *cancel 1 when the
  // user has asked it to stop, else 0.
  int (*showProgress)(void* self, double fraction, int* cancel);
  int (*showRecording)(void* self, const TallowinRecording* recording);
};

// The program's front end. Neither call lets a failure escape.
struct TallowinHost {
  // FormCreate on the settings the command line gave; returns the exit status.
  int (*formCreate)(const TallowinView* view, const TallowinSettings* commandLine);
  // The Convert action; its failure goes to view->reportFailure. Returns 0, or -1 when the
  // view itself failed.
  int (*convertClicked)(const TallowinView* view);
};

struct TallowinWindowStart {
  const char* programName;  // argv[0], for the toolkit
  TallowinSettings commandLine;
  const TallowinHost* host;
};

// Runs the whole windowed program: application, main window, event loop. Returns the exit
// status, or app::kNoDisplay before anything is shown when no display can be reached.
int TallowinRunWindow(const TallowinWindowStart* start);

}  // extern "C"

namespace app {

inline constexpr int kNoDisplay = -1;

// Symbol looked up in the module: its only export.
inline constexpr const char* kRunWindowSymbol = "TallowinRunWindow";

}  // namespace app
