// The main window as the user meets it: start state, layout, the type's rule for the option
// boxes, tab order, the file dialogs, and Convert's "Done" and failure report. Dialogs and
// message boxes go through the window's services, which these tests replace.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "FormLogic.h"
#include "M5Format.h"
#include "PictureLayout.h"
#include "TBlocksWindow.h"
#include "TBrowseEdit.h"
#include "TForm1.h"
#include "TTypeAheadCombo.h"
#include "TapeConvert.h"
#include "TestFiles.h"
#include "WindowTesting.h"

namespace app {

void PrintTo(const FileDialogRequest& r, std::ostream* out) {
  *out << (r.kind == FileDialogKind::Open ? "Open" : "Save") << " preset \""
       << r.presetName.toStdString() << "\" filter \"" << r.filter.toStdString() << "\" suffix \""
       << r.defaultSuffix.toStdString() << '"';
}

void PrintTo(const MessageBoxRequest& r, std::ostream* out) {
  *out << "icon " << r.icon << " caption \"" << r.caption.toStdString() << "\" text \""
       << r.text.toStdString() << '"';
}

}  // namespace app

namespace {

using app::ConversionSettings;
using app::ConversionType;
using app::FileDialogKind;
using app::FileDialogRequest;
using app::MessageBoxRequest;
using app::TForm1;
using testing_support::Bytes;
using testing_support::TempDir;

// A tape of one header block: type, length, data, checksum.
const Bytes kSmallTape = {'H', 3, 'A', 'B', 'C', 0x3b};

// A header block naming "GAME" and two data blocks; damaged, the last one's checksum is wrong.
Bytes ThreeBlockTape(bool damaged) {
  Bytes header(31, ' ');
  header[0] = 1;
  std::copy_n("GAME", 4, header.begin() + 1);
  Bytes tape = tape::MakeBlock('H', header);
  for (const Bytes& data : {Bytes(200, 0x5A), Bytes{1, 2, 3, 4, 5}}) {
    const Bytes block = tape::MakeBlock('D', data);
    tape.insert(tape.end(), block.begin(), block.end());
  }
  if (damaged) tape.back() ^= 0x40;
  return tape;
}

// The recording that "m5 to wave" makes of tape at 44100 samples per second.
std::string Record(const TempDir& dir, const Bytes& tape) {
  testing_support::WriteFile(dir / "recorded.m5", tape);
  tape::M5ToWave(dir / "recorded.m5", dir / "recording.wav", false, 44100);
  return dir / "recording.wav";
}

class Form1Test : public ::testing::Test {
 protected:
  std::unique_ptr<TForm1> Create(const std::vector<std::string>& arguments = {}) {
    app::WindowServices services{
        [this](QWidget*, const FileDialogRequest& request) {
          dialogs.push_back(request);
          return dialogAnswer;
        },
        [this](QWidget*, const MessageBoxRequest& request) { messages.push_back(request); },
        [this](app::OutputStream stream, const std::string& line) {
          printed.push_back((stream == app::OutputStream::Err ? "err: " : "out: ") + line);
        }};
    return std::make_unique<TForm1>(app::ApplyCommandLine(arguments, {}),
                                    app::FrontEnd{app::FormCreate, app::ConvertClicked}, services);
  }

  template <typename Widget>
  static Widget* Control(const TForm1& form, const char* name) {
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::runtime_error(std::string("no control ") + name);
    return widget;
  }

  // Convert runs on a thread of its own: the click, then the wait until the run has ended.
  static void Convert(TForm1& form) {
    QTest::mouseClick(Control<QPushButton>(form, "Button1"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.Converting(); }, 60000));
  }

  static void ShowActive(TForm1& form) {
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }

  std::vector<FileDialogRequest> dialogs;
  std::optional<QString> dialogAnswer;
  std::vector<MessageBoxRequest> messages;
  std::vector<std::string> printed;
};

TEST_F(Form1Test, StartStateFollowsTheType) {
  struct Case {
    std::vector<std::string> arguments;
    int position;
    ConversionType type;
    QString typeText;
  } cases[] = {
      {{}, 0, ConversionType::WaveToM5, "wave to m5"},
      {{"/TYPE", "M2W"}, 1, ConversionType::M5ToWave, "m5 to wave"},
      {{"/TYPE", "rec"}, 2, ConversionType::RecordingToM5, "recording to m5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeText.toStdString());
    const auto form = Create(c.arguments);
    EXPECT_EQ(form->ExitStatus(), 0);
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox1")->currentIndex(), c.position);
    EXPECT_EQ(Control<QComboBox>(*form, "ComboBox1")->currentText(), c.typeText);
    EXPECT_EQ(Control<QLineEdit>(*form, "EditFileSRC")->text(), "");
    EXPECT_EQ(Control<QLineEdit>(*form, "EditFileDST")->text(), "");
    EXPECT_EQ(Control<QComboBox>(*form, "ComboSampleRate")->currentText(), "22050");
    EXPECT_EQ(Control<QComboBox>(*form, "ComboSampleRate")->currentIndex(), 1);
    const auto* inverted = Control<QCheckBox>(*form, "CheckInverted");
    const auto* fixChecksum = Control<QCheckBox>(*form, "CheckFixChecksum");
    EXPECT_FALSE(inverted->isChecked());
    EXPECT_EQ(inverted->isEnabled(), c.type == ConversionType::WaveToM5);
    EXPECT_TRUE(fixChecksum->isChecked());
    EXPECT_EQ(fixChecksum->isEnabled(), c.type == ConversionType::M5ToWave);
    // The decoder finds the rate in the file.
    EXPECT_EQ(Control<QComboBox>(*form, "ComboSampleRate")->isEnabled(),
              c.type != ConversionType::RecordingToM5);
    // Built with "Memo1", cleared at creation.
    EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), "");
    EXPECT_EQ(form->windowTitle(), "Tallowin v1.2");
    EXPECT_EQ(form->windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    // And for the desktop's other sizes, drawn for each rather than stretched from the nearest.
    const QList<QSize> sizes = form->windowIcon().availableSizes();
    for (const int size : {16, 24, 48, 64, 128, 256}) {
      EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
    EXPECT_TRUE(messages.empty());

    ConversionSettings expected;
    expected.Type = c.type;
    EXPECT_EQ(form->Settings(), expected);
  }
}

TEST_F(Form1Test, LayoutIsFixedAndPlacedAsDrawn) {
  const auto form = Create();
  struct Placed {
    const char* name;
    QRect geometry;
  } placed[] = {
      {"Bevel1", {8, 136, 345, 9}},
      {"Memo1", {8, 192, 345, 137}},
      {"Button1", {8, 152, 75, 25}},
      {"CheckInverted", {208, 10, 73, 17}},
      {"EditFileSRC", {72, 40, 281, 21}},
      {"EditFileDST", {72, 72, 281, 21}},
      {"CheckFixChecksum", {208, 104, 97, 17}},
      {"ComboSampleRate", {72, 104, 97, 21}},
  };
  for (const Placed& p : placed) {
    EXPECT_EQ(Control<QWidget>(*form, p.name)->geometry(), p.geometry) << p.name;
  }
  // Labels size to their text: each at its place, its text whole, clear of the controls.
  struct Label {
    const char* name;
    QString text;
    int top;
  } labels[] = {
      {"Label1", "Source", 44},
      {"Label2", "Destination", 76},
      {"Label3", "Type", 12},
      {"Label4", "Sample rate", 108},
  };
  for (const Label& l : labels) {
    const auto* label = Control<QLabel>(*form, l.name);
    EXPECT_EQ(label->text(), l.text);
    EXPECT_EQ(label->pos(), QPoint(8, l.top)) << l.name;
    EXPECT_EQ(label->height(), 13) << l.name;
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(l.text)) << l.name;
    // Room between the text and its field.
    EXPECT_LE(8 + label->fontMetrics().horizontalAdvance(l.text), 72 - 6) << l.name;
    EXPECT_LT(label->geometry().right(), 72) << l.name;
  }
  // Captions fit their boxes and the button.
  for (const char* name : {"CheckInverted", "CheckFixChecksum"}) {
    const auto* box = Control<QCheckBox>(*form, name);
    EXPECT_LE(box->sizeHint().width(), box->width()) << name;
  }
  const auto* button = Control<QPushButton>(*form, "Button1");
  EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) +
                2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin),
            button->width());
  EXPECT_EQ(Control<QCheckBox>(*form, "CheckInverted")->text(), "Inverted");
  EXPECT_EQ(Control<QCheckBox>(*form, "CheckFixChecksum")->text(), "Fix checksum");
  const auto* convert = Control<QPushButton>(*form, "Button1");
  EXPECT_EQ(convert->text(), "Convert");
  EXPECT_FALSE(convert->autoDefault());
  EXPECT_FALSE(convert->isDefault());
  const auto* types = Control<QComboBox>(*form, "ComboBox1");
  EXPECT_FALSE(types->isEditable());
  ASSERT_EQ(types->count(), 3);
  EXPECT_EQ(types->itemText(0), "wave to m5");
  EXPECT_EQ(types->itemText(1), "m5 to wave");
  EXPECT_EQ(types->itemText(2), "recording to m5");
  // As drawn, widened toward "Inverted" only as far as its longest item needs.
  EXPECT_EQ(types->pos(), QPoint(72, 8));
  EXPECT_EQ(types->height(), 21);
  EXPECT_GE(types->width(), std::max(97, types->sizeHint().width()));
  EXPECT_LT(types->geometry().right(), 208);
  const auto* rates = Control<QComboBox>(*form, "ComboSampleRate");
  EXPECT_TRUE(rates->isEditable());
  ASSERT_EQ(rates->count(), 3);
  EXPECT_EQ(rates->itemText(0), "11025");
  EXPECT_EQ(rates->itemText(1), "22050");
  EXPECT_EQ(rates->itemText(2), "44100");
  const auto* memo = Control<QPlainTextEdit>(*form, "Memo1");
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  // No accelerators, menus or bars.
  for (const auto* label : form->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains('&'));
  for (const auto* button : form->findChildren<QAbstractButton*>()) {
    EXPECT_FALSE(button->text().contains('&'));
  }
  EXPECT_TRUE(form->findChildren<QMenuBar*>().isEmpty());
  EXPECT_TRUE(form->findChildren<QStatusBar*>().isEmpty());
  EXPECT_TRUE(form->findChildren<QToolBar*>().isEmpty());

  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_EQ(form->pos(), QPoint(217, 130));
  EXPECT_EQ(form->size(), QSize(361, 337));
  EXPECT_EQ(form->minimumSize(), QSize(361, 337));
  EXPECT_EQ(form->maximumSize(), QSize(361, 337));
  form->resize(600, 500);
  EXPECT_EQ(form->size(), QSize(361, 337));
  // A maximise that comes anyway, as from a window manager that ignores the hints, is undone.
  form->showMaximized();
  QTest::qWait(50);
  EXPECT_FALSE(form->isMaximized());
  EXPECT_EQ(form->size(), QSize(361, 337));
}

TEST_F(Form1Test, TypeChangeEnablesTheMatchingBoxAndKeepsBothTicks) {
  const auto form = Create();
  auto* types = Control<QComboBox>(*form, "ComboBox1");
  auto* inverted = Control<QCheckBox>(*form, "CheckInverted");
  auto* fixChecksum = Control<QCheckBox>(*form, "CheckFixChecksum");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

  QTest::mouseClick(inverted, Qt::LeftButton);
  ASSERT_TRUE(inverted->isChecked());
  QTest::keyClick(types, Qt::Key_Down);
  ASSERT_EQ(types->currentIndex(), 1);
  EXPECT_FALSE(inverted->isEnabled());
  EXPECT_TRUE(inverted->isChecked());
  EXPECT_TRUE(fixChecksum->isEnabled());
  EXPECT_TRUE(fixChecksum->isChecked());

  QTest::mouseClick(fixChecksum, Qt::LeftButton);
  ASSERT_FALSE(fixChecksum->isChecked());
  QTest::keyClick(types, Qt::Key_Up);
  ASSERT_EQ(types->currentIndex(), 0);
  EXPECT_TRUE(inverted->isEnabled());
  EXPECT_TRUE(inverted->isChecked());
  EXPECT_FALSE(fixChecksum->isEnabled());
  EXPECT_FALSE(fixChecksum->isChecked());

  const ConversionSettings settings = form->Settings();
  EXPECT_EQ(settings.Type, ConversionType::WaveToM5);
  EXPECT_TRUE(settings.Inverted);
  EXPECT_FALSE(settings.FixChecksum);

  // Setting the type from code brings the boxes in line too.
  ConversionSettings m5ToWave = settings;
  m5ToWave.Type = ConversionType::M5ToWave;
  form->SetSettings(m5ToWave);
  EXPECT_FALSE(inverted->isEnabled());
  EXPECT_TRUE(fixChecksum->isEnabled());
  EXPECT_EQ(form->Settings(), m5ToWave);

  // "recording to m5" uses neither box nor the rate; both ticks stay.
  auto* rates = Control<QComboBox>(*form, "ComboSampleRate");
  QTest::keyClick(types, Qt::Key_Down);
  ASSERT_EQ(types->currentIndex(), 2);
  EXPECT_FALSE(inverted->isEnabled());
  EXPECT_FALSE(fixChecksum->isEnabled());
  EXPECT_FALSE(rates->isEnabled());
  EXPECT_EQ(form->Settings().Type, ConversionType::RecordingToM5);
  EXPECT_TRUE(form->Settings().Inverted);
  EXPECT_FALSE(form->Settings().FixChecksum);
  QTest::keyClick(types, Qt::Key_Up);
  EXPECT_TRUE(rates->isEnabled());
  EXPECT_TRUE(fixChecksum->isEnabled());
}

TEST_F(Form1Test, TabVisitsTheControlsInOrderSkippingTheDisabledBox) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<QString> order;
  } cases[] = {
      {{},
       {"CheckInverted", "EditFileSRC", "EditFileDST", "ComboSampleRate", "Button1", "Memo1",
        "ComboBox1"}},
      {{"/TYPE", "M2W"},
       {"EditFileSRC", "EditFileDST", "ComboSampleRate", "CheckFixChecksum", "Button1", "Memo1",
        "ComboBox1"}},
      {{"/TYPE", "REC"}, {"EditFileSRC", "EditFileDST", "Button1", "Memo1", "ComboBox1"}},
  };
  for (const Case& c : cases) {
    const auto form = Create(c.arguments);
    ShowActive(*form);
    ASSERT_EQ(QApplication::focusWidget(), Control<QWidget>(*form, "ComboBox1"));
    std::vector<QString> visited;
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited, c.order);
    // Tab left the memo instead of being typed into it.
    EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), "");
  }
}

TEST_F(Form1Test, BrowseDialogsFollowTheTypeAndCancelChangesNothing) {
  const QString wave = "Wave file (*.wav)";
  const QString tape = "Sord M5 Tape file (*.m5)";
  // "m5 to wave" converts MAME's tapes as well.
  const QString tapes = "Sord M5 Tape file (*.m5 *.cas)";
  struct Case {
    ConversionType type;
    const char* field;
    FileDialogKind kind;
    QString filter;
    QString suffix;
  } cases[] = {
      {ConversionType::WaveToM5, "EditFileSRC", FileDialogKind::Open, wave, ""},
      {ConversionType::WaveToM5, "EditFileDST", FileDialogKind::Save, tape, "m5"},
      {ConversionType::M5ToWave, "EditFileSRC", FileDialogKind::Open, tapes, ""},
      {ConversionType::M5ToWave, "EditFileDST", FileDialogKind::Save, wave, "wav"},
      {ConversionType::RecordingToM5, "EditFileSRC", FileDialogKind::Open,
       "Recordings (*.wav *.flac *.aif *.aiff *.ogg)", ""},
      {ConversionType::RecordingToM5, "EditFileDST", FileDialogKind::Save, tapes, "m5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.filter.toStdString());
    dialogs.clear();
    const auto form = Create();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ConversionSettings settings;
    settings.Type = c.type;
    form->SetSettings(settings);
    auto* field = Control<app::TBrowseEdit>(*form, c.field);
    const QString preset = "C:\\tapes\\game.wav ";
    field->setText(preset);

    // F4 in the field, cancelled.
    dialogAnswer = std::nullopt;
    QTest::keyClick(field, Qt::Key_F4);
    ASSERT_EQ(dialogs.size(), 1u);
    // A bare name lies in the working folder, where the dialog opens.
    EXPECT_EQ(dialogs[0],
              (FileDialogRequest{c.kind, preset, c.filter, c.suffix, QDir::currentPath()}));
    EXPECT_EQ(field->text(), preset);

    // The button, confirmed.
    dialogAnswer = "/home/me/tapes/new file.m5";
    QTest::mouseClick(field->button(), Qt::LeftButton);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1], dialogs[0]);
    EXPECT_EQ(field->text(), "/home/me/tapes/new file.m5");
    EXPECT_TRUE(messages.empty());
  }
}

TEST_F(Form1Test, ConvertShowsDoneAfterARealConversion) {
  TempDir dir;
  testing_support::WriteFile(dir / "small.m5", kSmallTape);
  const auto form = Create();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ConversionSettings settings;
  settings.Type = ConversionType::M5ToWave;
  settings.Source = dir / "small.m5";
  settings.Destination = dir / "small.wav";
  settings.SampleRateText = "44100";
  form->SetSettings(settings);
  Control<QPlainTextEdit>(*form, "Memo1")->setPlainText("typed by the user");

  Convert(*form);

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (MessageBoxRequest{QMessageBox::Information, "Information", "Done"}));
  EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), "");
  const Bytes wave = testing_support::ReadFile(dir / "small.wav");
  ASSERT_GT(wave.size(), 44u);
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 12), "WAVE");
  // 44100 samples per second in the header, little-endian.
  EXPECT_EQ(wave[24] | wave[25] << 8 | wave[26] << 16 | wave[27] << 24, 44100);
}

TEST_F(Form1Test, FailingConvertShowsTheReportAndTheWindowStays) {
  TempDir dir;
  const std::string missing = dir / "missing.m5";
  struct Case {
    ConversionType type;
    std::string source;
    std::string sampleRate;
    QString report;
  } cases[] = {
      {ConversionType::WaveToM5, dir / "any.wav", "abc", "'abc' is not a valid integer value."},
      {ConversionType::M5ToWave, missing, "22050",
       QString::fromStdString("Cannot open file \"" + missing + "\". No such file or directory.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report.toStdString());
    messages.clear();
    const auto form = Create();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ConversionSettings settings;
    settings.Type = c.type;
    settings.Source = c.source;
    settings.Destination = dir / "out";
    settings.SampleRateText = c.sampleRate;
    form->SetSettings(settings);
    Control<QPlainTextEdit>(*form, "Memo1")->setPlainText("typed by the user");

    Convert(*form);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (MessageBoxRequest{QMessageBox::Critical, "Tallowin", c.report}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Settings(), settings);
    EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), "");
  }
}

TEST_F(Form1Test, SilentRunConvertsInCreationAndEndsTheEventLoopOnceShown) {
  TempDir dir;
  testing_support::WriteFile(dir / "small.m5", kSmallTape);
  const std::string missing = dir / "missing.m5";
  struct Case {
    std::string source;
    int status;
    std::vector<MessageBoxRequest> messages;
  } cases[] = {
      {dir / "small.m5", 0, {}},
      // The silent run's box shows the message unchanged: no full stop added.
      {missing,
       1,
       {{QMessageBox::Critical, "Error",
         QString::fromStdString("Cannot open file \"" + missing +
                                "\". No such file or directory")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    messages.clear();
    const auto form =
        Create({"/src", c.source, "/dst", dir / "out.wav", "/type", "m2w", "/silent"});
    // All of it happened while the window was being built.
    EXPECT_EQ(form->ExitStatus(), c.status);
    EXPECT_EQ(messages, c.messages);
    // A failure is also one line for the script that started the run.
    EXPECT_EQ(printed.size(), c.messages.size());
    if (!c.messages.empty()) {
      EXPECT_EQ(printed[0], "err: " + c.messages[0].text.toStdString());
    }
    printed.clear();
    EXPECT_EQ(testing_support::FileExists(dir / "out.wav"), c.status == 0);
    EXPECT_FALSE(form->isVisible());

    form->show();
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      QApplication::quit();
    });
    guard.start(5000);
    QApplication::exec();
    EXPECT_FALSE(timedOut) << "the event loop did not end by itself";
    ::unlink((dir / "out.wav").c_str());
  }
}

// Convert with a destination of the other kind: the failure report in the window, the "Error"
// box and one line on standard error in a silent run, and the file as it was.
TEST_F(Form1Test, ADestinationOfTheOtherKindIsRefused) {
  TempDir dir;
  testing_support::WriteFile(dir / "small.m5", kSmallTape);
  testing_support::WriteFile(dir / "important.m5", ThreeBlockTape(false));
  const std::string recording = Record(dir, ThreeBlockTape(false));
  const Bytes before = testing_support::ReadFile(recording);
  testing_support::WriteFile(dir / "copy.wav", before);
  const std::string overRecording =
      "The destination \"" + dir / "copy.wav" + "\" is a recording (WAVE): ";
  const struct {
    ConversionType type;
    const char* typeSwitch;
    std::string source;
    std::string destination;
    std::string message;
  } cases[] = {
      {ConversionType::M5ToWave, "M2W", dir / "small.m5", dir / "important.m5",
       "The destination \"" + dir / "important.m5" +
           "\" is a tape image: \"m5 to wave\" writes a recording, so choose another "
           "destination"},
      {ConversionType::WaveToM5, "W2M", recording, dir / "copy.wav",
       overRecording + "\"wave to m5\" writes a tape, so choose another destination"},
      {ConversionType::RecordingToM5, "REC", recording, dir / "copy.wav",
       overRecording + "\"recording to m5\" writes a tape, so choose another destination"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Bytes kept = testing_support::ReadFile(c.destination);
    messages.clear();
    const auto form = Create();
    ConversionSettings settings;
    settings.Type = c.type;
    settings.Source = c.source;
    settings.Destination = c.destination;
    settings.SampleRateText = "44100";
    form->SetSettings(settings);
    Convert(*form);
    EXPECT_EQ(messages,
              (std::vector<MessageBoxRequest>{
                  {QMessageBox::Critical, "Tallowin", QString::fromStdString(c.message + ".")}}));

    messages.clear();
    printed.clear();
    const auto silent = Create({"/SILENT", "/TYPE", c.typeSwitch, "/SRC", c.source, "/DST",
                                c.destination, "/SAMPLERATE", "44100"});
    EXPECT_EQ(silent->ExitStatus(), 1);
    EXPECT_EQ(printed, std::vector<std::string>{"err: " + c.message});
    EXPECT_EQ(messages, (std::vector<MessageBoxRequest>{
                            {QMessageBox::Critical, "Error", QString::fromStdString(c.message)}}));
    EXPECT_EQ(testing_support::ReadFile(c.destination), kept);
  }
  // "recording to m5" over a tape image writes its tape, as before.
  printed.clear();
  const auto silent =
      Create({"/SILENT", "/TYPE", "REC", "/SRC", recording, "/DST", dir / "small.m5"});
  EXPECT_EQ(silent->ExitStatus(), 0);
  EXPECT_EQ(testing_support::ReadFile(dir / "small.m5"), ThreeBlockTape(false));
  EXPECT_EQ(testing_support::ReadFile(recording), before);
}

// The report in the memo, a line per block and the summary, then the box: "Done" when every
// block is good, a warning naming the bad block and its time when one is not.
TEST_F(Form1Test, RecordingToM5ReportsEveryBlockInTheMemo) {
  struct Case {
    bool damaged;
    QMessageBox::Icon icon;
    QString caption;
    QString box;
    QString lastBlock;
    QString summary;
  } cases[] = {
      {false, QMessageBox::Information, "Information", "Done", "3  D  5 bytes  good  at ",
       "3 blocks: 3 good; WAV, 44100 Hz, 1 channel, "},
      {true, QMessageBox::Warning, "Warning", "1 of 3 blocks is not good: block 3 (bad) at ",
       "3  D  5 bytes  bad  at ",
       "3 blocks: 2 good, 1 not good (1 bad); WAV, 44100 Hz, 1 channel, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damaged ? "damaged" : "clean");
    TempDir dir;
    const Bytes tape = ThreeBlockTape(c.damaged);
    messages.clear();
    const auto form = Create({"/TYPE", "REC", "/SRC", Record(dir, tape), "/DST", dir / "back.m5",
                              "/SAMPLERATE", "not a number"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    Convert(*form);

    const QStringList lines = Control<QPlainTextEdit>(*form, "Memo1")->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("1  H \"GAME\"  31 bytes  good  at 0:00."))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2  D  200 bytes  good  at 0:0")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(c.lastBlock)) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(c.summary)) << lines[3].toStdString();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, c.icon);
    EXPECT_EQ(messages[0].caption, c.caption);
    EXPECT_TRUE(messages[0].text.startsWith(c.box)) << messages[0].text.toStdString();
    // The bad block's time in the box is the one in its memo line.
    if (c.damaged) {
      const QString time = lines[2].section("  at ", 1);
      EXPECT_TRUE(messages[0].text.contains("at " + time + ".")) << messages[0].text.toStdString();
    }
    // Bad or not, the tape holds every block as it was on the tape.
    EXPECT_EQ(testing_support::ReadFile(dir / "back.m5"), tape);
    EXPECT_TRUE(printed.empty());
  }
}

// Nothing found, or no file: the failure report, and no tape written.
TEST_F(Form1Test, RecordingToM5FailureShowsTheReport) {
  TempDir dir;
  // Half a second of silence at 44100: a WAVE header and zeros.
  testing_support::WriteFile(dir / "empty.m5", Bytes{});
  tape::M5ToWave(dir / "empty.m5", dir / "silence.wav", false, 44100);
  Bytes silence = testing_support::ReadFile(dir / "silence.wav");
  silence.resize(44 + 2 * 22050, 0);
  silence[40] = 0x44, silence[41] = 0xAC, silence[42] = 0, silence[43] = 0;  // 44100 bytes of data
  testing_support::WriteFile(dir / "silence.wav", silence);
  for (const std::string& source : {dir / "silence.wav", dir / "missing.wav"}) {
    SCOPED_TRACE(source);
    messages.clear();
    const auto form = Create({"/TYPE", "REC", "/SRC", source, "/DST", dir / "out.m5"});
    Convert(*form);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].caption, "Tallowin");
    EXPECT_TRUE(messages[0].text.contains(QString::fromStdString(source)))
        << messages[0].text.toStdString();
    EXPECT_FALSE(testing_support::FileExists(dir / "out.m5"));
  }
}

// A silent run shows no box for a bad block: the report goes to standard output, the status
// says 3. A failure goes to standard error and into the "Error" box.
TEST_F(Form1Test, SilentRecordingToM5PrintsTheReport) {
  TempDir dir;
  const auto form = Create({"/SILENT", "/TYPE", "REC", "/SRC", Record(dir, ThreeBlockTape(true)),
                            "/DST", dir / "back.m5"});
  EXPECT_EQ(form->ExitStatus(), 3);
  EXPECT_TRUE(messages.empty());
  const QStringList memo = Control<QPlainTextEdit>(*form, "Memo1")->toPlainText().split('\n');
  ASSERT_EQ(printed.size(), 4u);
  for (std::size_t i = 0; i < printed.size(); ++i) {
    EXPECT_EQ(printed[i], "out: " + memo[static_cast<int>(i)].toStdString());
  }

  printed.clear();
  const auto failing =
      Create({"/SILENT", "/TYPE", "REC", "/SRC", dir / "missing.wav", "/DST", dir / "x.m5"});
  EXPECT_EQ(failing->ExitStatus(), 1);
  const std::string message =
      "Cannot open file \"" + dir / "missing.wav" + "\". No such file or directory";
  EXPECT_EQ(printed, std::vector<std::string>{"err: " + message});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            (MessageBoxRequest{QMessageBox::Critical, "Error", QString::fromStdString(message)}));
}

// A file dropped on any part of the window becomes the source, and the type stays.
TEST_F(Form1Test, DroppedFileBecomesTheSource) {
  const auto form = Create({"/TYPE", "M2W", "/SRC", "old.m5"});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // No control takes the drop itself, so it reaches the window wherever it lands.
  for (const QWidget* child : form->findChildren<QWidget*>()) {
    EXPECT_FALSE(child->acceptDrops()) << child->objectName().toStdString();
  }
  EXPECT_TRUE(form->acceptDrops());

  const auto drop = [&form](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(180, 250);  // over the memo
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &dropped);
    return dropped.isAccepted();
  };
  EXPECT_FALSE(drop({QUrl("https://example.org/tape.wav")}));
  EXPECT_EQ(form->Settings().Source, "old.m5");

  EXPECT_TRUE(drop({QUrl::fromLocalFile("/home/me/tapes/side a.flac")}));
  EXPECT_EQ(form->Settings().Source, "/home/me/tapes/side a.flac");
  EXPECT_EQ(form->Settings().Type, ConversionType::M5ToWave);
}

TEST_F(Form1Test, PathsReachTheEngineAsBytesUnlessTheUserEditsThem) {
  // Latin-1 bytes, which are no UTF-8, and a UTF-8 name.
  const std::string latin1 = "tapes/\xe9t\xe9.m5";
  const std::string utf8 = "tapes/\xc3\xa9t\xc3\xa9.wav";
  const auto form = Create({"/SRC", latin1, "/DST", utf8, "/SAMPLERATE", " $5622"});
  ConversionSettings settings = form->Settings();
  EXPECT_EQ(settings.Source, latin1);
  EXPECT_EQ(settings.Destination, utf8);
  EXPECT_EQ(settings.SampleRateText, " $5622");
  EXPECT_EQ(Control<QLineEdit>(*form, "EditFileDST")->text(), QString::fromUtf8("tapes/été.wav"));

  Control<QLineEdit>(*form, "EditFileSRC")->setText(QString::fromUtf8("tapes/ä.m5"));
  EXPECT_EQ(form->Settings().Source, "tapes/\xc3\xa4.m5");
}

// A recording that comes slowly, through a named pipe: its first half at once, the rest only
// once the test says so.
class SlowRecording {
 public:
  SlowRecording(const std::string& fifo, const Bytes& bytes) {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writer_ = std::thread([this, fifo, bytes] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::size_t half = bytes.size() / 2;
      WriteAll(fd, bytes.data(), half);
      while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // The reader may have gone: the write then fails, and SIGPIPE is ignored.
      WriteAll(fd, bytes.data() + half, bytes.size() - half);
      ::close(fd);
    });
  }
  ~SlowRecording() {
    release_ = true;
    writer_.join();
  }
  void Release() { release_ = true; }

 private:
  static void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t written = ::write(fd, data, size);
      if (written <= 0) return;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  std::atomic<bool> release_ = false;
  std::thread writer_;
};

// The window stays live while a recording decodes: busy cursor, progress over the memo,
// Convert turned Cancel; a run cancelled by the button, or by closing the window, leaves the
// destination as it was and says so.
TEST_F(Form1Test, ASlowDecodeCanBeCancelledAndLeavesTheDestination) {
  ::signal(SIGPIPE, SIG_IGN);
  for (const bool byClosing : {false, true}) {
    SCOPED_TRACE(byClosing ? "closing the window" : "Cancel");
    TempDir dir;
    const Bytes recording = testing_support::ReadFile(Record(dir, ThreeBlockTape(false)));
    const Bytes old{1, 2, 3};
    testing_support::WriteFile(dir / "back.m5", old);
    SlowRecording slow(dir / "slow.wav", recording);
    messages.clear();
    const auto form = Create({"/TYPE", "REC", "/SRC", dir / "slow.wav", "/DST", dir / "back.m5"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* button = Control<QPushButton>(*form, "Button1");

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(form->Converting());
    // The event loop runs meanwhile: this wait returns.
    QTest::qWait(50);
    EXPECT_TRUE(form->Converting());
    EXPECT_EQ(button->text(), "Cancel");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(form->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(Control<QWidget>(*form, "ProgressConvert")->isVisible());
    EXPECT_FALSE(Control<QPushButton>(*form, "ButtonBlocks")->isEnabled());

    if (byClosing) {
      EXPECT_FALSE(form->close());
      EXPECT_TRUE(form->isVisible());
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    slow.Release();
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form->Converting(); }, 60000));

    EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), "Cancelled");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(testing_support::ReadFile(dir / "back.m5"), old);
    EXPECT_EQ(testing_support::FolderEntries(dir.path()),
              (std::vector<std::string>{"back.m5", "recorded.m5", "recording.wav", "slow.wav"}));
    EXPECT_EQ(form->isVisible(), !byClosing);
    EXPECT_EQ(button->text(), "Convert");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_NE(form->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(Control<QWidget>(*form, "ProgressConvert")->isVisible());
  }
}

// A named pipe that gives the first bytes of a recording and then nothing: held
// open by this test (a writer that never writes again), or with no writer ever.
class StalledPipe {
 public:
  StalledPipe(const std::string& fifo, const Bytes& head, bool writer) {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (!writer) return;
    // Read and write, so the open does not wait for a reader; head fits in the pipe's buffer.
    fd_ = ::open(fifo.c_str(), O_RDWR);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::write(fd_, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  }
  ~StalledPipe() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

// The exact conversions stop too: Cancel, or closing the window, ends a run that waits on a
// pipe, with the destination as it was.
TEST_F(Form1Test, AnExactConversionFromAStalledPipeCanBeCancelled) {
  struct Case {
    const char* type;
    bool writer;  // else no writer ever comes
    bool byClosing;
  };
  for (const Case& c :
       {Case{"W2M", true, false}, Case{"W2M", false, true}, Case{"M2W", false, false}}) {
    SCOPED_TRACE(std::string(c.type) + (c.writer ? ", a writer gone quiet" : ", no writer") +
                 (c.byClosing ? ", closing the window" : ", Cancel"));
    const bool byClosing = c.byClosing;
    const bool wave = std::string(c.type) == "W2M";
    const std::string back = wave ? "back.m5" : "back.wav";
    TempDir dir;
    Bytes head = testing_support::ReadFile(Record(dir, ThreeBlockTape(false)));
    head.resize(4096);
    std::filesystem::remove(dir / "recorded.m5");
    std::filesystem::remove(dir / "recording.wav");
    const Bytes old{1, 2, 3};
    testing_support::WriteFile(dir / back, old);
    const StalledPipe pipe(dir / "slow", head, c.writer);
    messages.clear();
    const auto form =
        Create({"/TYPE", c.type, "/SRC", dir / "slow", "/DST", dir / back, "/SAMPLERATE", "44100"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* button = Control<QPushButton>(*form, "Button1");

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(form->Converting());
    QTest::qWait(300);
    EXPECT_TRUE(form->Converting());
    EXPECT_EQ(button->text(), "Cancel");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(Control<QWidget>(*form, "ProgressConvert")->isVisible());

    if (byClosing) {
      EXPECT_FALSE(form->close());
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    // Nothing more comes down the pipe: the run ends on its own.
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form->Converting(); }, 5000));

    EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), "Cancelled");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(testing_support::ReadFile(dir / back), old);
    EXPECT_EQ(testing_support::FolderEntries(dir.path()), (std::vector<std::string>{back, "slow"}));
    EXPECT_EQ(form->isVisible(), !byClosing);
    EXPECT_EQ(button->text(), "Convert");
  }
}

// A source given with no destination gets one beside it that names no file there; the
// destination follows the type until the user gives one; Convert with none uses it. A silent
// run converts what it was given.
TEST_F(Form1Test, ASourceGivenFillsInAFreeDestination) {
  TempDir dir;
  const std::string source = Record(dir, ThreeBlockTape(false));  // recording.wav
  testing_support::WriteFile(dir / "recording.m5", Bytes{});
  const auto form = Create({"/TYPE", "REC", "/SRC", source});
  auto* destination = Control<QLineEdit>(*form, "EditFileDST");
  EXPECT_EQ(form->Settings().Destination, dir / "recording-2.m5");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // "m5 to wave" writes a WAVE: the source's own name is taken.
  QTest::keyClick(Control<QComboBox>(*form, "ComboBox1"), Qt::Key_Up);
  EXPECT_EQ(form->Settings().Destination, dir / "recording-2.wav");
  QTest::keyClick(Control<QComboBox>(*form, "ComboBox1"), Qt::Key_Down);
  EXPECT_EQ(form->Settings().Destination, dir / "recording-2.m5");

  // Emptied, Convert fills it in again, and writes there.
  destination->clear();
  Convert(*form);
  EXPECT_EQ(form->Settings().Destination, dir / "recording-2.m5");
  EXPECT_EQ(testing_support::ReadFile(dir / "recording-2.m5"), ThreeBlockTape(false));
  // The user's own choice stays whatever the type.
  destination->setText(QString::fromStdString(dir / "mine.m5"));
  QTest::keyClick(Control<QComboBox>(*form, "ComboBox1"), Qt::Key_Up);
  EXPECT_EQ(form->Settings().Destination, dir / "mine.m5");

  printed.clear();
  const auto silent = Create({"/SILENT", "/TYPE", "REC", "/SRC", source});
  EXPECT_EQ(silent->ExitStatus(), 1);
  EXPECT_EQ(silent->Settings().Destination, "");
  EXPECT_EQ(printed.size(), 1u);
}

// Dropped on the destination field a file becomes the destination; anywhere else the source.
TEST_F(Form1Test, AFileDroppedOnTheDestinationFieldBecomesTheDestination) {
  const auto form = Create({"/TYPE", "M2W", "/SRC", "old.m5", "/DST", "old.wav"});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const auto drop = [&form](const QString& path, QPoint at) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &dropped);
  };
  drop("/home/me/tapes/new.wav", Control<QWidget>(*form, "EditFileDST")->geometry().center());
  EXPECT_EQ(form->Settings().Source, "old.m5");
  EXPECT_EQ(form->Settings().Destination, "/home/me/tapes/new.wav");
  drop("/home/me/tapes/game.cas", Control<QWidget>(*form, "EditFileSRC")->geometry().center());
  EXPECT_EQ(form->Settings().Source, "/home/me/tapes/game.cas");
  EXPECT_EQ(form->Settings().Destination, "/home/me/tapes/new.wav");
  EXPECT_EQ(form->Settings().Type, ConversionType::M5ToWave);
}

// Each dialog opens in its field's folder, else in the last one chosen; a pasted URI or a path
// with blanks around it is the path.
TEST_F(Form1Test, DialogsOpenWhereTheFilesAreAndPastedPathsAreTidied) {
  TempDir dir;
  const auto form = Create({"/TYPE", "REC"});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* source = Control<app::TBrowseEdit>(*form, "EditFileSRC");
  auto* destination = Control<app::TBrowseEdit>(*form, "EditFileDST");
  const QString folder = QString::fromStdString(dir.path());

  dialogAnswer = folder + "/take.wav";
  QTest::keyClick(source, Qt::Key_F4);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].folder, "");
  // The destination guessed beside it opens its dialog there; emptied, the last folder.
  dialogAnswer = std::nullopt;
  QTest::keyClick(destination, Qt::Key_F4);
  destination->clear();
  QTest::keyClick(destination, Qt::Key_F4);
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1].presetName, folder + "/take.m5");
  EXPECT_EQ(dialogs[1].folder, folder);
  EXPECT_EQ(dialogs[2].presetName, "");
  EXPECT_EQ(dialogs[2].folder, folder);

  source->setText(" file://" + QUrl::toPercentEncoding(folder, "/") + "/side%20a.wav\n");
  destination->setText("  " + folder + "/side a.m5 ");
  EXPECT_EQ(form->Settings().Source, dir / "side a.wav");
  EXPECT_EQ(form->Settings().Destination, dir / "side a.m5");
  QTest::keyClick(source, Qt::Key_F4);
  EXPECT_EQ(dialogs.back().presetName, folder + "/side a.wav");
}

// After "recording to m5": the box's details list every block that is not good, and
// "Blocks…" opens the picture, in which pointing at a block shows its line of the memo and
// "Save picture" writes a PNG of it.
TEST_F(Form1Test, BlocksShowsThePictureWithEachBlocksLine) {
  TempDir dir;
  const auto form =
      Create({"/TYPE", "REC", "/SRC", Record(dir, ThreeBlockTape(true)), "/DST", dir / "back.m5"});
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* blocks = Control<QPushButton>(*form, "ButtonBlocks");
  EXPECT_EQ(blocks->geometry(), QRect(91, 152, 75, 25));
  EXPECT_FALSE(blocks->isEnabled());
  Convert(*form);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].details.startsWith("block 3 (bad) at 0:0"))
      << messages[0].details.toStdString();
  const QStringList memo = Control<QPlainTextEdit>(*form, "Memo1")->toPlainText().split('\n');
  ASSERT_TRUE(blocks->isEnabled());

  QTest::mouseClick(blocks, Qt::LeftButton);
  app::TBlocksWindow* window = form->BlocksWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  app::TPictureView* picture = window->Picture();
  // Across the blocks' row, the first point of each block shows that block's memo line.
  std::vector<QPoint> firstOf(3);
  for (int x = 0; x < picture->width(); ++x) {
    const auto hit = picture->HitAt(QPointF(x, 16));
    if (hit && hit->kind == picture::Hit::Kind::Block && hit->index < 3 &&
        firstOf[hit->index].isNull()) {
      firstOf[hit->index] = QPoint(x + 1, 16);
    }
  }
  const auto move = [picture](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), picture->mapToGlobal(QPointF(at)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &event);
  };
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(firstOf[i].isNull()) << i;
    move(firstOf[i]);
    EXPECT_EQ(window->LineShown(), memo[i]);
  }
  // Clicked, a block's line stays when the pointer leaves.
  QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, firstOf[2]);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(picture, &leave);
  EXPECT_EQ(window->LineShown(), memo[2]);

  dialogAnswer = QString::fromStdString(dir / "picture.png");
  QTest::mouseClick(window->findChild<QPushButton*>("SavePicture"), Qt::LeftButton);
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back(),
            (FileDialogRequest{FileDialogKind::Save, QString::fromStdString(dir / "back.png"),
                               "PNG image (*.png)", "png", QString::fromStdString(dir.path())}));
  const Bytes png = testing_support::ReadFile(dir / "picture.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  const auto bigEndian = [&png](int at) {
    return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  EXPECT_EQ(bigEndian(16), picture->width());
  EXPECT_EQ(bigEndian(20), picture->height());

  // A name typed with ".svg" gets an SVG; another ending is refused in a box.
  dialogAnswer = QString::fromStdString(dir / "picture.svg");
  QTest::mouseClick(window->findChild<QPushButton*>("SavePicture"), Qt::LeftButton);
  const Bytes svg = testing_support::ReadFile(dir / "picture.svg");
  EXPECT_EQ(std::string(svg.begin(), svg.begin() + 5), "<?xml");
  messages.clear();
  dialogAnswer = QString::fromStdString(dir / "picture.jpg");
  QTest::mouseClick(window->findChild<QPushButton*>("SavePicture"), Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            (MessageBoxRequest{QMessageBox::Critical, "Tallowin",
                               QString::fromStdString("The picture \"" + dir / "picture.jpg" +
                                                      "\" must be named .png or .svg")}));
  EXPECT_FALSE(testing_support::FileExists(dir / "picture.jpg"));

  // The next conversion starts without the old picture.
  Convert(*form);
  EXPECT_TRUE(QTest::qWaitFor([&form] { return form->BlocksWindow() == nullptr; }, 5000));
}

// From the keyboard alone: the fields tell of F4, whose "…" buttons Tab passes over; Enter on
// the focused Convert converts, Enter in a field does not; Escape with nothing running does
// nothing.
TEST_F(Form1Test, EnterOnTheFocusedConvertConvertsAndTheFieldsTellOfF4) {
  TempDir dir;
  testing_support::WriteFile(dir / "small.m5", kSmallTape);
  for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(enter == Qt::Key_Return ? "Return" : "keypad Enter");
    messages.clear();
    std::filesystem::remove(dir / "small.wav");
    const auto form = Create({"/TYPE", "M2W", "/SRC", dir / "small.m5", "/DST", dir / "small.wav"});
    ShowActive(*form);
    for (const char* name : {"EditFileSRC", "EditFileDST"}) {
      auto* field = Control<app::TBrowseEdit>(*form, name);
      EXPECT_TRUE(field->toolTip().contains("F4")) << name;
      EXPECT_TRUE(field->button()->toolTip().contains("F4")) << name;
      EXPECT_EQ(field->button()->focusPolicy(), Qt::NoFocus) << name;
    }
    auto* source = Control<QLineEdit>(*form, "EditFileSRC");
    source->setFocus(Qt::TabFocusReason);
    QTest::keyClick(source, enter);
    QTest::keyClick(source, Qt::Key_Escape);
    EXPECT_FALSE(form->Converting());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(testing_support::FileExists(dir / "small.wav"));
    EXPECT_TRUE(form->isVisible());

    auto* button = Control<QPushButton>(*form, "Button1");
    // Tab from the sample rate, past the disabled "Fix checksum"'s neighbour, reaches Convert.
    Control<QWidget>(*form, "CheckFixChecksum")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(button, enter);
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form->Converting(); }, 60000));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Done");
    EXPECT_TRUE(testing_support::FileExists(dir / "small.wav"));
  }
}

// While a recording decodes, what the run reads is locked: the type, the fields, the options,
// a drop and "Blocks…"; Escape cancels the run as Cancel does, and afterwards every control is
// back as the type has it, with the focus on Convert.
TEST_F(Form1Test, WhileARunGoesTheSettingsAreLockedAndEscapeCancelsIt) {
  ::signal(SIGPIPE, SIG_IGN);
  TempDir dir;
  const Bytes recording = testing_support::ReadFile(Record(dir, ThreeBlockTape(false)));
  SlowRecording slow(dir / "slow.wav", recording);
  const auto form = Create({"/TYPE", "REC", "/SRC", dir / "slow.wav", "/DST", dir / "back.m5"});
  ShowActive(*form);
  auto* button = Control<QPushButton>(*form, "Button1");
  button->setFocus(Qt::TabFocusReason);
  QTest::keyClick(button, Qt::Key_Return);
  ASSERT_TRUE(form->Converting());
  QTest::qWait(50);
  ASSERT_TRUE(form->Converting());
  const char* const locked[] = {"ComboBox1",     "EditFileSRC",      "EditFileDST",
                                "CheckInverted", "CheckFixChecksum", "ComboSampleRate",
                                "ButtonBlocks"};
  for (const char* name : locked) EXPECT_FALSE(Control<QWidget>(*form, name)->isEnabled()) << name;
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(Control<QWidget>(*form, "Memo1")->isEnabled());

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/home/me/other.wav")});
  QDragEnterEvent enter(QPoint(180, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  QDropEvent dropped(QPointF(180, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &dropped);
  EXPECT_EQ(form->Settings().Source, dir / "slow.wav");

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  slow.Release();
  ASSERT_TRUE(QTest::qWaitFor([&form] { return !form->Converting(); }, 60000));
  EXPECT_EQ(Control<QPlainTextEdit>(*form, "Memo1")->toPlainText(), "Cancelled");
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(testing_support::FileExists(dir / "back.m5"));
  for (const char* name : {"ComboBox1", "EditFileSRC", "EditFileDST"}) {
    EXPECT_TRUE(Control<QWidget>(*form, name)->isEnabled()) << name;
  }
  // "recording to m5" uses neither option nor the rate; no picture came of the cancelled run.
  for (const char* name :
       {"CheckInverted", "CheckFixChecksum", "ComboSampleRate", "ButtonBlocks"}) {
    EXPECT_FALSE(Control<QWidget>(*form, name)->isEnabled()) << name;
  }
  EXPECT_EQ(QApplication::focusWidget(), button);
  EXPECT_EQ(button->text(), "Convert");
}

// The Blocks window from the keyboard: the picture has the focus, the arrows, Home and End
// choose blocks and show their lines, + - 0, the wheel and Page Down zoom and pan, Escape
// closes it. Its title and "Save picture" keep the name of the run's destination, whatever the
// field says since.
TEST_F(Form1Test, TheBlocksWindowIsWalkedAndZoomedFromTheKeyboard) {
  TempDir dir;
  const auto form =
      Create({"/TYPE", "REC", "/SRC", Record(dir, ThreeBlockTape(true)), "/DST", dir / "back.m5"});
  ShowActive(*form);
  Convert(*form);
  const QStringList memo = Control<QPlainTextEdit>(*form, "Memo1")->toPlainText().split('\n');
  Control<QLineEdit>(*form, "EditFileDST")->setText(QString::fromStdString(dir / "other.m5"));
  auto* blocks = Control<QPushButton>(*form, "ButtonBlocks");
  blocks->setFocus(Qt::TabFocusReason);
  QTest::keyClick(blocks, Qt::Key_Return);
  app::TBlocksWindow* window = form->BlocksWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Blocks of back");
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  app::TPictureView* picture = window->Picture();
  ASSERT_EQ(QApplication::focusWidget(), picture);

  struct Step {
    Qt::Key key;
    int line;  // of the memo, the block's
  } steps[] = {{Qt::Key_Right, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2},
               {Qt::Key_Left, 1},  {Qt::Key_Home, 0},  {Qt::Key_Left, 0},  {Qt::Key_End, 2}};
  for (const Step& step : steps) {
    QTest::keyClick(picture, step.key);
    EXPECT_EQ(window->LineShown(), memo[step.line]) << step.line;
    EXPECT_EQ(window->Chosen(), (picture::Hit{picture::Hit::Kind::Block, std::size_t(step.line)}));
  }

  const picture::Span whole = picture->View();
  EXPECT_EQ(whole.startSeconds, 0);
  const double length = whole.endSeconds;
  const auto shown = [picture] {
    return picture->View().endSeconds - picture->View().startSeconds;
  };
  // + zooms about the chosen last block, which stays in view; - and 0 go back.
  QTest::keyClick(picture, Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_NEAR(shown(), length / 2, 1e-9);
  const picture::Box last = picture->Layout().BlockBox(2);
  EXPECT_GE(last.left, picture->Layout().BlockRow().left);
  QTest::keyClick(picture, Qt::Key_Minus);
  EXPECT_NEAR(shown(), length, 1e-9);
  for (int i = 0; i < 3; ++i) QTest::keyClick(picture, Qt::Key_Equal);
  EXPECT_NEAR(shown(), length / 8, 1e-9);
  // Home reveals the first block, far left of the zoomed view.
  QTest::keyClick(picture, Qt::Key_Home);
  EXPECT_LE(picture->View().startSeconds, whole.startSeconds + length / 8);
  const double start = picture->View().startSeconds;
  QTest::keyClick(picture, Qt::Key_PageDown);
  EXPECT_NEAR(picture->View().startSeconds, start + length / 8, 1e-9);
  QTest::keyClick(picture, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_NEAR(picture->View().startSeconds, start + length / 8 - length / 32, 1e-9);
  // Never past the recording's end, however far it pans.
  for (int i = 0; i < 20; ++i) QTest::keyClick(picture, Qt::Key_PageDown);
  EXPECT_NEAR(picture->View().endSeconds, length, 1e-9);
  QTest::keyClick(picture, Qt::Key_0);
  EXPECT_NEAR(shown(), length, 1e-9);
  // And no further in than the least stretch.
  for (int i = 0; i < 40; ++i) QTest::keyClick(picture, Qt::Key_Plus);
  EXPECT_NEAR(shown(), app::TPictureView::kLeastViewSeconds, 1e-9);
  QTest::keyClick(picture, Qt::Key_0);

  // A notch of the wheel zooms about the pointer: the time under it stays under it.
  const QPointF at(picture->width() * 0.3, picture->height() / 2.0);
  const double under = picture->Layout().SecondsOfX(at.x());
  QWheelEvent wheel(at, picture->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(picture, &wheel);
  EXPECT_NEAR(shown(), length / 1.25, 1e-9);
  EXPECT_NEAR(picture->Layout().SecondsOfX(at.x()), under, 1e-9);

  // A touchpad's pinch, where the platform gives one, zooms about its place the same way.
  QTest::keyClick(picture, Qt::Key_0);
  QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at,
                            at, picture->mapToGlobal(at), 1.0, QPointF());
  QApplication::sendEvent(picture, &pinch);
  EXPECT_NEAR(shown(), length / 2, 1e-9);
  EXPECT_NEAR(picture->Layout().SecondsOfX(at.x()), under, 1e-9);

  // A drag pans, the time under the pointer following it, and chooses nothing.
  const double before = picture->View().startSeconds;
  const std::optional<picture::Hit> chosen = window->Chosen();
  ASSERT_TRUE(chosen.has_value());
  const QPoint from(400, 100);
  const QPoint to(300, 100);
  QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent drag(QEvent::MouseMove, QPointF(to), picture->mapToGlobal(QPointF(to)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(picture, &drag);
  QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_NEAR(picture->View().startSeconds,
              before + (from.x() - to.x()) / picture->Layout().BlockRow().width * shown(), 1e-9);
  EXPECT_EQ(window->Chosen(), chosen);

  // Saved as shown, under the run's name.
  dialogAnswer = QString::fromStdString(dir / "zoomed.png");
  QTest::mouseClick(window->findChild<QPushButton*>("SavePicture"), Qt::LeftButton);
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().presetName, QString::fromStdString(dir / "back.png"));
  EXPECT_TRUE(testing_support::FileExists(dir / "zoomed.png"));

  QTest::keyClick(picture, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&form] { return form->BlocksWindow() == nullptr; }, 5000));
}

// Thousands of blocks: pointing at a run says what it holds, a click on it chooses its bad
// block, and zooming in about that block shows it alone.
TEST_F(Form1Test, ARunOfCrowdedBlocksSaysWhatItHoldsAndAClickChoosesItsWorstBlock) {
  app::RecordingPictureView recording;
  recording.picture.seconds = 1500;
  for (std::size_t i = 0; i < 3000; ++i) {
    const auto state = i == 1234 ? picture::BlockState::Bad : picture::BlockState::Good;
    recording.picture.blocks.push_back({i * 0.5, i * 0.5 + 0.3, state});
    recording.blockLines.push_back("line of block " + std::to_string(i + 1));
  }
  app::WindowServices services{
      [](QWidget*, const FileDialogRequest&) { return std::optional<QString>(); },
      [this](QWidget*, const MessageBoxRequest& request) { messages.push_back(request); },
      [](app::OutputStream, const std::string&) {}};
  app::TBlocksWindow window(recording, "/tmp/tape.png", services, nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app::TPictureView* picture = window.Picture();
  const picture::PictureLayout layout = picture->Layout();
  const auto run = std::find_if(layout.Runs().begin(), layout.Runs().end(), [](const auto& r) {
    return r.first <= 1234 && 1234 < r.first + r.count;
  });
  ASSERT_NE(run, layout.Runs().end());
  ASSERT_GT(run->count, 1u);
  const QPoint middle(int(run->box.left + run->box.width / 2), int(layout.BlockRow().top + 4));
  QMouseEvent move(QEvent::MouseMove, QPointF(middle), picture->mapToGlobal(QPointF(middle)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(picture, &move);
  EXPECT_EQ(window.LineShown(),
            QString("Blocks %1 to %2: %3 good, 1 bad; zoom in to tell them apart")
                .arg(run->first + 1)
                .arg(run->first + run->count)
                .arg(run->count - 1));

  QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, middle);
  EXPECT_EQ(window.Chosen(), (picture::Hit{picture::Hit::Kind::Block, 1234}));
  EXPECT_EQ(window.LineShown(), "line of block 1235");
  for (int i = 0; i < 6; ++i) QTest::keyClick(picture, Qt::Key_Plus);
  const picture::PictureLayout zoomed = picture->Layout();
  const picture::Box bad = zoomed.BlockBox(1234);
  EXPECT_EQ(zoomed.HitAt(bad.left + bad.width / 2, zoomed.BlockRow().top + 4),
            (picture::Hit{picture::Hit::Kind::Block, 1234}));
  EXPECT_TRUE(messages.empty());
}

}  // namespace

int main(int argc, char** argv) {
  return window_testing::RunTests(argc, argv);
}
