#include "TForm1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <new>
#include <utility>

#include "ApplicationIcon.h"
#include "ProgramInfo.h"
#include "TBrowseEdit.h"
#include "TTypeAheadCombo.h"

namespace app {
namespace {

const QString kWaveFilter = QStringLiteral("Wave file (*.wav)");
const QString kTapeFilter = QStringLiteral("Sord M5 Tape file (*.m5)");
const QString kRecordingFilter = QStringLiteral("Recordings (*.wav *.flac *.aif *.aiff *.ogg)");
const QString kTapesFilter = QStringLiteral("Sord M5 Tape file (*.m5 *.cas)");

// Where the controls begin to the right of the labels, and the least room between a label's
// text and its field.
constexpr int kControlColumn = 72;
constexpr int kLabelLeft = 8;
constexpr int kLabelHeight = 13;
constexpr int kLabelGap = 6;
// The type list is drawn 97 wide; it may grow toward "Inverted" at 208 to show its items whole.
constexpr int kTypeListWidth = 97;
constexpr int kTypeListMaxRight = 208 - 6;

// The type list's positions belong to the window: 0 is "wave to m5", 2 "recording to m5", and
// every other position "m5 to wave".
ConversionType TypeAtPosition(int position) {
  if (position == 0) return ConversionType::WaveToM5;
  if (position == 2) return ConversionType::RecordingToM5;
  return ConversionType::M5ToWave;
}

int PositionOfType(ConversionType type) {
  switch (type) {
    case ConversionType::WaveToM5:
      return 0;
    case ConversionType::M5ToWave:
      return 1;
    case ConversionType::RecordingToM5:
      return 2;
  }
  return 1;
}

constexpr Qt::WindowStates kLarger = Qt::WindowMaximized | Qt::WindowFullScreen;

// A bevel that is a single etched line along its top edge: shadow, then highlight.
class TBevel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, width() - 1, 1);
  }
};

// The layout is drawn for an 8-point face 11 pixels high. The desktop's own sans serif keeps
// its family and gets that height, or less where its widest label would run into the controls
// (DejaVu Sans, wider than most, needs 10).
QFont LayoutFont(QFont font, std::initializer_list<const char*> labels) {
  constexpr int kRoom = kControlColumn - kLabelLeft - kLabelGap;
  for (int pixels = 11; pixels >= 8; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const bool fits = std::all_of(labels.begin(), labels.end(), [&](const char* text) {
      return metrics.horizontalAdvance(QString::fromLatin1(text)) <= kRoom;
    });
    if (fits) break;
  }
  return font;
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// Labels size themselves to their text, as the layout's captions did; only the place is fixed.
QLabel* PlaceLabel(QWidget* parent, const char* name, const char* text, int top) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(kLabelLeft, top, label->sizeHint().width(), kLabelHeight);
  return label;
}

}  // namespace

QString TForm1::NarrowText::Show(const std::string& bytes) {
  bytes_ = bytes;
  shown_ = QString::fromStdString(bytes);
  return shown_;
}

std::string TForm1::NarrowText::Read(const QString& current) const {
  return current == shown_ ? bytes_ : current.toStdString();
}

TForm1::TForm1(const ConversionSettings& commandLine, FrontEnd frontEnd, WindowServices services)
    : frontEnd_(std::move(frontEnd)), services_(std::move(services)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tallowin v") + QString::fromLatin1(tallowin::kVersion));
  setWindowIcon(ApplicationIcon());
  // Minimise and close, no maximise; with a fixed size the window manager offers no resizing.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(361, 337);
  move(217, 130);
  setFont(LayoutFont(font(), {"Source", "Destination", "Type", "Sample rate"}));

  // Created in this order; the tab order is set below.
  Label1 = PlaceLabel(this, "Label1", "Source", 44);
  Label2 = PlaceLabel(this, "Label2", "Destination", 76);
  Bevel1 = Place(new TBevel(this), "Bevel1", 8, 136, 345, 9);
  Label3 = PlaceLabel(this, "Label3", "Type", 12);
  Label4 = PlaceLabel(this, "Label4", "Sample rate", 108);

  Memo1 = Place(new QPlainTextEdit(QStringLiteral("Memo1"), this), "Memo1", 8, 192, 345, 137);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab leaves the memo like every other control.
  Memo1->setTabChangesFocus(true);

  ComboBox1 = Place(new QComboBox(this), "ComboBox1", kControlColumn, 8, 97, 21);
  ComboBox1->addItems({QStringLiteral("wave to m5"), QStringLiteral("m5 to wave"),
                       QStringLiteral("recording to m5")});
  ComboBox1->resize(
      std::clamp(ComboBox1->sizeHint().width(), kTypeListWidth, kTypeListMaxRight - kControlColumn),
      ComboBox1->height());
  // activated, not currentIndexChanged: only the user's pick is the change event; positions
  // set from code bring the boxes in line through SetSettings.
  connect(ComboBox1, &QComboBox::activated, this,
          [this] { Handle([this] { ComboBox1Change(); }); });

  Button1 = Place(new QPushButton(QStringLiteral("Convert"), this), "Button1", 8, 152, 75, 25);
  // No default button: Enter in a field converts nothing.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Handle([this] { Button1Clicked(); }); });

  CheckInverted =
      Place(new QCheckBox(QStringLiteral("Inverted"), this), "CheckInverted", 208, 10, 73, 17);
  CheckInverted->setChecked(false);

  EditFileSRC = Place(new TBrowseEdit(this), "EditFileSRC", kControlColumn, 40, 281, 21);
  connect(EditFileSRC, &TBrowseEdit::buttonClicked, this,
          [this] { Handle([this] { EditFileSRCButtonClick(); }); });
  EditFileDST = Place(new TBrowseEdit(this), "EditFileDST", kControlColumn, 72, 281, 21);
  connect(EditFileDST, &TBrowseEdit::buttonClicked, this,
          [this] { Handle([this] { EditFileDSTButtonClick(); }); });

  CheckFixChecksum = Place(new QCheckBox(QStringLiteral("Fix checksum"), this), "CheckFixChecksum",
                           208, 104, 97, 17);
  CheckFixChecksum->setChecked(true);

  ComboSampleRate =
      Place(new TTypeAheadCombo(this), "ComboSampleRate", kControlColumn, 104, 97, 21);
  ComboSampleRate->addItems(
      {QStringLiteral("11025"), QStringLiteral("22050"), QStringLiteral("44100")});
  ComboSampleRate->setCurrentIndex(-1);

  setTabOrder(ComboBox1, CheckInverted);
  setTabOrder(CheckInverted, EditFileSRC);
  setTabOrder(EditFileSRC, EditFileDST);
  setTabOrder(EditFileDST, ComboSampleRate);
  setTabOrder(ComboSampleRate, CheckFixChecksum);
  setTabOrder(CheckFixChecksum, Button1);
  setTabOrder(Button1, Memo1);
  ComboBox1->setFocus();

  // The window takes every drop itself: the fields would otherwise insert the dropped text.
  setAcceptDrops(true);
  for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);

  exitStatus_ = frontEnd_.formCreate(*this, commandLine);
}

ConversionSettings TForm1::Settings() const {
  ConversionSettings settings;
  settings.Type = TypeAtPosition(ComboBox1->currentIndex());
  settings.Source = sourceText_.Read(EditFileSRC->text());
  settings.Destination = destinationText_.Read(EditFileDST->text());
  settings.SampleRateText = sampleRateText_.Read(ComboSampleRate->currentText());
  settings.Inverted = CheckInverted->isChecked();
  settings.FixChecksum = CheckFixChecksum->isChecked();
  settings.Silent = FSilent;
  return settings;
}

void TForm1::SetSettings(const ConversionSettings& settings) {
  ComboBox1->setCurrentIndex(PositionOfType(settings.Type));
  EditFileSRC->setText(sourceText_.Show(settings.Source));
  EditFileDST->setText(destinationText_.Show(settings.Destination));
  ComboSampleRate->SetText(sampleRateText_.Show(settings.SampleRateText));
  CheckInverted->setChecked(settings.Inverted);
  CheckFixChecksum->setChecked(settings.FixChecksum);
  FSilent = settings.Silent;
  ComboBox1Change();
}

void TForm1::ClearMemo() {
  Memo1->clear();
}

void TForm1::AddMemoLine(const std::string& line) {
  Memo1->appendPlainText(QString::fromStdString(line));
}

void TForm1::PrintLine(OutputStream stream, const std::string& line) {
  services_.printLine(stream, line);
}

void TForm1::ShowMessage(MessageKind kind, const std::string& text) {
  const QString message = QString::fromStdString(text);
  switch (kind) {
    case MessageKind::Information:
      services_.showMessage(this,
                            {QMessageBox::Information, QStringLiteral("Information"), message});
      break;
    case MessageKind::Warning:
      services_.showMessage(this, {QMessageBox::Warning, QStringLiteral("Warning"), message});
      break;
    case MessageKind::Error:
      services_.showMessage(this, {QMessageBox::Critical, QStringLiteral("Error"), message});
      break;
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  // The path's bytes as the file system has them, whatever their encoding.
  const std::string path = QFile::encodeName(urls.first().toLocalFile()).toStdString();
  EditFileSRC->setText(sourceText_.Show(path));
  event->acceptProposedAction();
}

void TForm1::RequestTermination() {
  // Queued, so that a request made before the event loop runs ends the loop at its first pass,
  // once the window has been shown.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                            Qt::QueuedConnection);
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window manager is told of a fixed size and no maximise button; a maximise that comes
  // anyway (a shortcut, a manager that ignores the hints) is undone once it has settled.
  if (event->type() == QEvent::WindowStateChange && (windowState() & kLarger)) {
    QMetaObject::invokeMethod(
        this, [this] { setWindowState(windowState() & ~kLarger); }, Qt::QueuedConnection);
  }
}

void TForm1::ComboBox1Change() {
  // Disabling keeps the tick: the other type simply does not read the box.
  // "recording to m5" reads polarity and channel from each block's checksum and the rate from
  // the file, so none of the three takes part.
  const ConversionType type = TypeAtPosition(ComboBox1->currentIndex());
  CheckInverted->setEnabled(type == ConversionType::WaveToM5);
  CheckFixChecksum->setEnabled(type == ConversionType::M5ToWave);
  ComboSampleRate->setEnabled(type != ConversionType::RecordingToM5);
}

void TForm1::EditFileSRCButtonClick() {
  const ConversionType type = TypeAtPosition(ComboBox1->currentIndex());
  const QString& filter = type == ConversionType::WaveToM5        ? kWaveFilter
                          : type == ConversionType::RecordingToM5 ? kRecordingFilter
                                                                  : kTapeFilter;
  const FileDialogRequest request{FileDialogKind::Open, EditFileSRC->text(), filter, QString()};
  if (const auto chosen = services_.chooseFile(this, request)) EditFileSRC->setText(*chosen);
}

void TForm1::EditFileDSTButtonClick() {
  const ConversionType type = TypeAtPosition(ComboBox1->currentIndex());
  const bool wave = type == ConversionType::M5ToWave;
  const QString& filter = wave                                    ? kWaveFilter
                          : type == ConversionType::RecordingToM5 ? kTapesFilter
                                                                  : kTapeFilter;
  const FileDialogRequest request{FileDialogKind::Save, EditFileDST->text(), filter,
                                  wave ? QStringLiteral("wav") : QStringLiteral("m5")};
  if (const auto chosen = services_.chooseFile(this, request)) EditFileDST->setText(*chosen);
}

void TForm1::Button1Clicked() {
  frontEnd_.convertClicked(*this);
}

void TForm1::Handle(const std::function<void()>& handler) {
  try {
    try {
      handler();
    } catch (const std::bad_alloc&) {
      // The window's own handlers fail only when memory or the toolkit does; the conversion's
      // failures come reported from the front end.
      ReportFailure("Out of memory.");
    } catch (const std::exception& failure) {
      ReportFailure(failure.what());
    } catch (...) {
      ReportFailure("Unknown failure.");
    }
  } catch (...) {
    // The report itself failed, out of memory most likely; there is nothing left to show it.
  }
}

void TForm1::ReportFailure(const std::string& text) {
  services_.showMessage(this, {QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                               QString::fromStdString(text)});
}

}  // namespace app
