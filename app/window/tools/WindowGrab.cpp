// Saves a picture of the main window as the X server shows it, for the documentation:
//   tallowin_window_grab out.png [--convert] [switches...]
// scripts/screenshot runs it under a virtual X server; the switches preset the window as they do
// for the program. --convert presses "Convert" once the window is up and takes the picture
// after it, with the memo's report; the box that would follow is not shown.
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ApplicationIcon.h"
#include "CommandLine.h"
#include "FormLogic.h"
#include "TForm1.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png [--convert] [switches...]\n", argv[0]);
    return 2;
  }
  const bool convert = argc > 2 && std::strcmp(argv[2], "--convert") == 0;
  const int firstSwitch = convert ? 3 : 2;
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName(QString::fromLatin1(app::kApplicationTitle));
  QApplication::setWindowIcon(app::ApplicationIcon());

  app::WindowServices services = app::DesktopWindowServices();
  std::string shown;
  services.showMessage = [&shown](QWidget*, const app::MessageBoxRequest& request) {
    shown = request.caption.toStdString() + ": " + request.text.toStdString();
  };
  app::TForm1 form(
      app::ApplyCommandLine(std::vector<std::string>(argv + firstSwitch, argv + argc), {}),
      {app::FormCreate, app::ConvertClicked}, services);
  form.show();
  int status = 1;
  // Long enough for the window to be mapped and painted on the server.
  QTimer::singleShot(500, [&] {
    if (convert) {
      form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
      std::printf("%s\n", shown.c_str());
    }
    QTimer::singleShot(convert ? 300 : 0, [&] {
      const QPixmap picture = form.screen()->grabWindow(form.winId());
      if (!picture.isNull() && picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        status = 0;
      } else {
        std::fprintf(stderr, "%s: cannot save %s\n", argv[0], argv[1]);
      }
      QApplication::quit();
    });
  });
  QApplication::exec();
  return status;
}
