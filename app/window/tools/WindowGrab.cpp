// Saves a picture of the main window as the X server shows it, for the documentation:
//   tallowin_window_grab out.png [switches...]
// scripts/screenshot runs it under a virtual X server; the switches preset the window as they do
// for the program.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationIcon.h"
#include "CommandLine.h"
#include "FormLogic.h"
#include "TForm1.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png [switches...]\n", argv[0]);
    return 2;
  }
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
  QApplication::setWindowIcon(app::ApplicationIcon());

  app::TForm1 form(app::ApplyCommandLine(std::vector<std::string>(argv + 2, argv + argc), {}),
                   {app::FormCreate, app::ConvertClicked});
  form.show();
  int status = 1;
  // Long enough for the window to be mapped and painted on the server.
  QTimer::singleShot(500, [&] {
    const QPixmap picture = form.screen()->grabWindow(form.winId());
    if (!picture.isNull() && picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
      status = 0;
    } else {
      std::fprintf(stderr, "%s: cannot save %s\n", argv[0], argv[1]);
    }
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
