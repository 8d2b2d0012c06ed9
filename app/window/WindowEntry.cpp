// The window module's entry point, its only exported symbol: the program loads this module only
// when a window is wanted, and calls in here with the settings its command line gave and its
// front end. No exception leaves here.
#include "WindowModule.h"

#include <QApplication>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ApplicationIcon.h"
#include "DisplayProbe.h"
#include "HostFrontEnd.h"
#include "SettingsInC.h"
#include "TForm1.h"

namespace {

// Qt's own messages ("QStandardPaths: XDG_RUNTIME_DIR not set", a missing theme) are held back:
// a conversion, good or failed, leaves its own one line at most, which scripts rely on. They are
// shown only when the window itself could not run, where they may explain why; a fatal one is
// shown at once, since Qt ends the process.
std::vector<std::string>& HeldMessages() {
  static std::vector<std::string> held;
  return held;
}

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const std::string line = message.toLocal8Bit().toStdString();
  if (type == QtFatalMsg) {
    for (const std::string& earlier : HeldMessages()) std::fprintf(stderr, "%s\n", earlier.c_str());
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  HeldMessages().push_back(line);
}

void ShowHeldMessages() {
  for (const std::string& line : HeldMessages()) std::fprintf(stderr, "%s\n", line.c_str());
  HeldMessages().clear();
}

int RunWindow(const TallowinWindowStart& start) {
  // Qt would abort the process on an unreachable display; the caller can do better. The probe
  // lives on past Qt's connecting, which it keeps from meeting a resetting X server.
  const app::DisplayProbe display;
  if (!display.reachable()) return app::kNoDisplay;

  // The command line is the program's: Qt sees none of it, so no argument is taken for a Qt
  // option (-style, -display, ...).
  std::string programName = start.programName;
  int qtArgc = 1;
  char* qtArgv[] = {programName.data(), nullptr};
  QApplication application(qtArgc, qtArgv);
  // The name, not the display name: Qt appends a display name to every window's caption.
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
  QGuiApplication::setDesktopFileName(QStringLiteral("tallowin"));
  QApplication::setWindowIcon(app::ApplicationIcon());

  app::TForm1 Form1(app::FromC(start.commandLine), app::HostFrontEnd(*start.host));
  Form1.show();
  QApplication::exec();
  return Form1.ExitStatus();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int TallowinRunWindow(
    const TallowinWindowStart* start) {
  qInstallMessageHandler(HoldMessage);
  int status = 1;
  bool windowFailed = false;
  try {
    status = RunWindow(*start);
  } catch (const std::exception& failure) {
    windowFailed = true;
    std::fprintf(stderr, "tallowin: %s\n", failure.what());
  } catch (...) {
    windowFailed = true;
    std::fprintf(stderr, "tallowin: unknown failure\n");
  }
  // A window that could not run, and a module that found no display (the program says why).
  if (windowFailed || status == app::kNoDisplay) ShowHeldMessages();
  qInstallMessageHandler(nullptr);
  return status;
}
