// The window module's entry point: the program loads this module only when a window is wanted,
// and calls in here with its own argument list.
#include "WindowModule.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "FailureReport.h"
#include "ApplicationIcon.h"
#include "DisplayProbe.h"
#include "TForm1.h"

extern "C" int TallowinRunWindow(int argc, char** argv) {
  try {
    // Qt would abort the process on an unreachable display; the caller can do better. The
    // probe lives on past Qt's connecting, which it keeps from meeting a resetting X server.
    const app::DisplayProbe display;
    if (!display.reachable()) return app::kNoDisplay;

    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    // The command line is the program's: Qt sees none of it, so no argument is taken for a Qt
    // option (-style, -display, ...) and removed before the switches are read.
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("tallowin"), nullptr};
    QApplication application(qtArgc, qtArgv);
    // The name, not the display name: Qt appends a display name to every window's caption.
    QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("tallowin"));
    QApplication::setWindowIcon(app::ApplicationIcon());

    app::TForm1 Form1(arguments);
    Form1.show();
    QApplication::exec();
    return Form1.ExitStatus();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tallowin: %s\n", app::FailureMessage(failure).c_str());
  } catch (...) {
    std::fprintf(stderr, "tallowin: unknown failure\n");
  }
  return 1;
}
