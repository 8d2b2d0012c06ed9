// Saves a picture of the main window as the X server shows it, for the documentation:
//   tallowin_window_grab out.png [--convert [--blocks blocks.png [--zoomed zoomed.png]]]
//                        [switches...]
// scripts/screenshot runs it under a virtual X server; the switches preset the window as they do
// for the program. --convert presses "Convert" once the window is up and takes the picture
// once the conversion has ended, with the memo's report; the box that would follow is not
// shown. --blocks then opens "Blocks…" and saves a picture of that window too; --zoomed then
// chooses the first bad block as the keyboard would (Home, then Right), zooms in about it with +
// until blocks stand alone, and saves the window again.
#include <QApplication>
#include <QKeyEvent>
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
#include "TBlocksWindow.h"
#include "TForm1.h"

namespace {

// Steps from the first block to the first that is not good, by the keys a user would press,
// then zooms in about it until it stands alone among its neighbours.
void ZoomToFirstBadBlock(app::TBlocksWindow& window) {
  app::TPictureView* picture = window.Picture();
  const auto key = [picture](Qt::Key pressed) {
    QKeyEvent press(QEvent::KeyPress, pressed, Qt::NoModifier);
    QApplication::sendEvent(picture, &press);
  };
  const auto isRunOfOne = [picture, &window] {
    const picture::PictureLayout layout = picture->Layout();
    const picture::Box box = layout.BlockBox(window.Chosen()->index);
    const auto hit = layout.HitAt(box.left + box.width / 2, layout.BlockRow().top + 1);
    return hit && hit->kind == picture::Hit::Kind::Block;
  };
  key(Qt::Key_Home);
  for (int i = 0; i < 100000 && window.LineShown().contains(QStringLiteral(" good ")); ++i) {
    key(Qt::Key_Right);
  }
  for (int i = 0; i < 30 && !isRunOfOne(); ++i) key(Qt::Key_Plus);
  key(Qt::Key_Plus);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s out.png [--convert] [switches...]\n", argv[0]);
    return 2;
  }
  const bool convert = argc > 2 && std::strcmp(argv[2], "--convert") == 0;
  const bool blocks = convert && argc > 4 && std::strcmp(argv[3], "--blocks") == 0;
  const bool zoomed = blocks && argc > 6 && std::strcmp(argv[5], "--zoomed") == 0;
  const int firstSwitch = zoomed ? 7 : blocks ? 5 : convert ? 3 : 2;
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
  const auto save = [&](QWidget& window, const char* path) {
    const QPixmap picture = window.screen()->grabWindow(window.winId());
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(path), "PNG")) {
      std::fprintf(stderr, "%s: cannot save %s\n", argv[0], path);
      return false;
    }
    return true;
  };
  // Long enough for a window to be mapped and painted on the server.
  constexpr int kSettle = 500;
  QTimer::singleShot(kSettle, [&] {
    if (convert) {
      form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
      while (form.Converting()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      std::printf("%s\n", shown.c_str());
    }
    QTimer::singleShot(convert ? 300 : 0, [&] {
      if (!save(form, argv[1])) return QApplication::quit();
      if (!blocks) {
        status = 0;
        return QApplication::quit();
      }
      form.findChild<QPushButton*>(QStringLiteral("ButtonBlocks"))->click();
      QTimer::singleShot(kSettle, [&] {
        app::TBlocksWindow* window = form.BlocksWindow();
        if (window == nullptr || !save(*window, argv[4])) return QApplication::quit();
        if (!zoomed) {
          status = 0;
          return QApplication::quit();
        }
        ZoomToFirstBadBlock(*window);
        QTimer::singleShot(kSettle, [&] {
          if (form.BlocksWindow() != nullptr && save(*form.BlocksWindow(), argv[6])) status = 0;
          QApplication::quit();
        });
      });
    });
  });
  QApplication::exec();
  return status;
}
