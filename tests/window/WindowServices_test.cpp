// The real dialogs and message boxes behind the window's services, driven from inside their own
// modal loops. Offscreen there is no native dialog, so these are Qt's; the settings are what
// reach a native one too.
#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <optional>

#include "TestFiles.h"
#include "WindowServices.h"
#include "WindowTesting.h"

namespace {

using app::FileDialogKind;
using app::FileDialogRequest;
using app::MessageBoxRequest;
using testing_support::TempDir;

// Calls act on the modal widget once its loop runs. A box that it opens of its own (a question it
// should not ask) is closed as a failure, and so is the widget when act left it open, so that
// a wrong dialog fails the test instead of hanging it.
template <typename Widget, typename Act>
void WhenModal(Act act) {
  QTimer::singleShot(0, [act] {
    auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
    if (widget == nullptr) {
      ADD_FAILURE() << "no modal " << Widget::staticMetaObject.className();
      return;
    }
    auto* guard = new QTimer(widget);
    QObject::connect(guard, &QTimer::timeout, [widget] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == widget) return;
      ADD_FAILURE() << "unexpected " << modal->metaObject()->className();
      modal->close();
    });
    guard->start(200);
    act(widget);
    guard->stop();
    if (widget->isVisible()) {
      ADD_FAILURE() << "still open";
      widget->close();
    }
  });
}

TEST(WindowServicesTest, FileDialogUsesTheRequestAndAcceptsAnyName) {
  TempDir dir;
  testing_support::WriteFile(dir / "old.wav", testing_support::Bytes{1, 2, 3});
  const QString folder = QString::fromStdString(dir.path());
  struct Case {
    FileDialogRequest request;
    QString typed;  // typed into the name field before confirming; empty: the preset stands
    std::optional<QString> chosen;
  } cases[] = {
      // A source that does not exist is accepted; the conversion finds out.
      {{FileDialogKind::Open, folder + "/missing.wav", "Wave file (*.wav)", ""},
       "",
       folder + "/missing.wav"},
      // A name saved without an extension gets the default one.
      {{FileDialogKind::Save, folder + "/", "Sord M5 Tape file (*.m5)", "m5"},
       "game",
       folder + "/game.m5"},
      // An existing destination is taken without a question.
      {{FileDialogKind::Save, folder + "/old.wav", "Wave file (*.wav)", "wav"},
       "",
       folder + "/old.wav"},
      // Cancelled.
      {{FileDialogKind::Open, folder + "/old.wav", "Wave file (*.wav)", ""}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.presetName.toStdString() + " " + c.typed.toStdString());
    const bool save = c.request.kind == FileDialogKind::Save;
    WhenModal<QFileDialog>([&c, save](QFileDialog* dialog) {
      EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
      EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
      EXPECT_EQ(dialog->nameFilters(), QStringList{c.request.filter});
      EXPECT_EQ(dialog->defaultSuffix(), c.request.defaultSuffix);
      EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
      // Qt's own title for opening or saving, not a blank one.
      EXPECT_FALSE(dialog->windowTitle().isEmpty());
      if (!c.chosen) {
        dialog->reject();
        return;
      }
      if (!c.typed.isEmpty()) {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(c.typed);
      } else {
        EXPECT_EQ(dialog->selectedFiles(), QStringList{c.request.presetName});
      }
      // The dialog's own Open or Save: accept() is a slot, but not public.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(app::DesktopWindowServices().chooseFile(nullptr, c.request), c.chosen);
  }
}

TEST(WindowServicesTest, MessageBoxShowsPlainTextWithOneOk) {
  const MessageBoxRequest requests[] = {
      {QMessageBox::Information, "Information", "Done"},
      {QMessageBox::Warning, "Warning", "1 of 3 blocks is not good"},
      {QMessageBox::Critical, "Tallowin", "Cannot open file \"<b>x</b>.m5\". Is a directory."},
  };
  for (const MessageBoxRequest& request : requests) {
    SCOPED_TRACE(request.text.toStdString());
    bool seen = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      EXPECT_EQ(box->icon(), request.icon);
      EXPECT_EQ(box->windowTitle(), request.caption);
      EXPECT_EQ(box->text(), request.text);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      EXPECT_EQ(box->buttons().size(), 1);
      // Wide enough that a title bar shows the caption whole.
      EXPECT_GE(box->width(), app::MessageBoxMinimumWidth(request.caption));
      EXPECT_GT(app::MessageBoxMinimumWidth(request.caption),
                box->fontMetrics().horizontalAdvance(request.caption));
      box->button(QMessageBox::Ok)->click();
    });
    app::DesktopWindowServices().showMessage(nullptr, request);
    EXPECT_TRUE(seen);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return window_testing::RunTests(argc, argv);
}
