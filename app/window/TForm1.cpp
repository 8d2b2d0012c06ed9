#include "TForm1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <new>
#include <utility>

#include "ApplicationIcon.h"
#include "DestinationGuess.h"
#include "ProgramInfo.h"
#include "TBlocksWindow.h"
#include "TBrowseEdit.h"
#include "TTypeAheadCombo.h"

namespace app {
namespace {

const QString kWaveFilter = QStringLiteral("Wave file (*.wav)");
const QString kTapeFilter = QStringLiteral("Sord M5 Tape file (*.m5)");
const QString kConvertText = QStringLiteral("Convert");
const QString kCancelText = QStringLiteral("Cancel");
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

// The place the window is drawn at, and room for a window manager's frame and title bar when
// keeping it on the screen before the frame is known.
constexpr QPoint kPlace(217, 130);
constexpr QSize kFrameAllowance(8, 32);
// The progress bar lies over the memo's last line, inside its frame and left of its scroll bar.
constexpr int kProgressHeight = 14;
// Where the progress bar's 0 to 1 is shown in steps.
constexpr int kProgressSteps = 1000;

// Blanks around a pasted path, and a file:// URI as a file manager copies it, are the path.
QString PathFromField(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive)) {
    const QUrl url(trimmed);
    if (url.isValid() && url.isLocalFile()) return url.toLocalFile();
  }
  return trimmed;
}

// A dialog starts from the field's text as it stands, or from the path a URI in it names.
QString DialogPreset(const QString& text) {
  return text.trimmed().startsWith(QStringLiteral("file://"), Qt::CaseInsensitive)
             ? PathFromField(text)
             : text;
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

std::string TForm1::NarrowText::ReadPath(const QString& current) const {
  return current == shown_ ? bytes_ : PathFromField(current).toStdString();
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
  move(kPlace);
  KeepOnScreen();
  // Focus is drawn from the start, not only once a key has moved it: a typed letter changes
  // the focused type list, and the user should see that it has the focus.
  setAttribute(Qt::WA_KeyboardFocusChange);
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
  // No default button: Enter in a field converts nothing. Enter on the focused button presses
  // it (see eventFilter), as Space does.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  Button1->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, [this] { Handle([this] { Button1Clicked(); }); });
  // Beside "Convert": opened after "recording to m5", the picture of the recording's blocks.
  ButtonBlocks = Place(new QPushButton(QStringLiteral("Blocks\u2026"), this), "ButtonBlocks",
                       8 + 75 + 8, 152, 75, 25);
  ButtonBlocks->setAutoDefault(false);
  ButtonBlocks->setEnabled(false);
  ButtonBlocks->installEventFilter(this);
  connect(ButtonBlocks, &QPushButton::clicked, this,
          [this] { Handle([this] { ButtonBlocksClick(); }); });

  CheckInverted =
      Place(new QCheckBox(QStringLiteral("Inverted"), this), "CheckInverted", 208, 10, 73, 17);
  CheckInverted->setChecked(false);

  EditFileSRC = Place(new TBrowseEdit(this), "EditFileSRC", kControlColumn, 40, 281, 21);
  connect(EditFileSRC, &TBrowseEdit::buttonClicked, this,
          [this] { Handle([this] { EditFileSRCButtonClick(); }); });
  EditFileDST = Place(new TBrowseEdit(this), "EditFileDST", kControlColumn, 72, 281, 21);
  connect(EditFileDST, &TBrowseEdit::buttonClicked, this,
          [this] { Handle([this] { EditFileDSTButtonClick(); }); });
  // The "…" buttons stay out of the Tab order; F4 in the field is their key, and says so.
  EditFileSRC->setToolTip(QStringLiteral("The file to convert. F4 or \u2026 chooses it."));
  EditFileDST->setToolTip(QStringLiteral("The file to write. F4 or \u2026 chooses it."));
  EditFileSRC->setAccessibleName(QStringLiteral("Source"));
  EditFileDST->setAccessibleName(QStringLiteral("Destination"));
  connect(EditFileSRC, &QLineEdit::editingFinished, this, [this] {
    Handle([this] {
      TidyPath(EditFileSRC);
      GuessDestinationIfFree();
    });
  });
  connect(EditFileDST, &QLineEdit::editingFinished, this,
          [this] { Handle([this] { TidyPath(EditFileDST); }); });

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
  setTabOrder(Button1, ButtonBlocks);
  setTabOrder(ButtonBlocks, Memo1);
  ComboBox1->setFocus();

  ProgressConvert = new QProgressBar(this);
  ProgressConvert->setObjectName(QStringLiteral("ProgressConvert"));
  {
    const int frame = Memo1->frameWidth();
    const int scrollBar = Memo1->verticalScrollBar()->sizeHint().width();
    const QRect memo = Memo1->geometry();
    ProgressConvert->setGeometry(memo.left() + frame, memo.bottom() - frame - kProgressHeight + 1,
                                 memo.width() - 2 * frame - scrollBar, kProgressHeight);
  }
  ProgressConvert->setRange(0, kProgressSteps);
  ProgressConvert->setFocusPolicy(Qt::NoFocus);
  ProgressConvert->hide();

  // The window takes every drop itself: the fields would otherwise insert the dropped text.
  setAcceptDrops(true);
  for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);

  exitStatus_ = frontEnd_.formCreate(*this, commandLine);
}

TForm1::~TForm1() {
  // A field that loses the focus as the window goes reports its editing finished, when this
  // object's members are already gone.
  EditFileSRC->disconnect(this);
  EditFileDST->disconnect(this);
  if (conversion_ == nullptr) return;
  cancelRequested_ = true;
  // The conversion may be waiting for this thread to show something: serve it while waiting.
  while (!conversion_->wait(QDeadlineTimer(10))) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  delete conversion_;
}

void TForm1::OnWindowThread(const std::function<void()>& call) const {
  if (QThread::currentThread() == thread()) {
    call();
    return;
  }
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      const_cast<TForm1*>(this),
      [&call, &failure] {
        try {
          call();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

ConversionSettings TForm1::Settings() const {
  ConversionSettings settings;
  OnWindowThread([this, &settings] {
    settings.Type = TypeAtPosition(ComboBox1->currentIndex());
    settings.Source = sourceText_.ReadPath(EditFileSRC->text());
    settings.Destination = destinationText_.ReadPath(EditFileDST->text());
    settings.SampleRateText = sampleRateText_.Read(ComboSampleRate->currentText());
    settings.Inverted = CheckInverted->isChecked();
    settings.FixChecksum = CheckFixChecksum->isChecked();
    settings.Silent = FSilent;
  });
  return settings;
}

void TForm1::SetSettings(const ConversionSettings& settings) {
  OnWindowThread([this, &settings] {
    ComboBox1->setCurrentIndex(PositionOfType(settings.Type));
    EditFileSRC->setText(sourceText_.Show(settings.Source));
    EditFileDST->setText(destinationText_.Show(settings.Destination));
    ComboSampleRate->SetText(sampleRateText_.Show(settings.SampleRateText));
    CheckInverted->setChecked(settings.Inverted);
    CheckFixChecksum->setChecked(settings.FixChecksum);
    FSilent = settings.Silent;
    // A source the switches gave gets a destination beside it, when none was given.
    guessedDestination_.clear();
    ComboBox1Change();
  });
}

void TForm1::ClearMemo() {
  OnWindowThread([this] { Memo1->clear(); });
}

void TForm1::AddMemoLine(const std::string& line) {
  OnWindowThread([this, &line] { Memo1->appendPlainText(QString::fromStdString(line)); });
}

void TForm1::PrintLine(OutputStream stream, const std::string& line) {
  OnWindowThread([this, stream, &line] { services_.printLine(stream, line); });
}

void TForm1::ShowMessage(MessageKind kind, const std::string& text) {
  ShowDetailedMessage(kind, text, "");
}

void TForm1::ShowDetailedMessage(MessageKind kind, const std::string& text,
                                 const std::string& details) {
  OnWindowThread([this, kind, &text, &details] {
    const QString message = QString::fromStdString(text);
    const QString more = QString::fromStdString(details);
    switch (kind) {
      case MessageKind::Information:
        services_.showMessage(
            this, {QMessageBox::Information, QStringLiteral("Information"), message, more});
        break;
      case MessageKind::Warning:
        services_.showMessage(this,
                              {QMessageBox::Warning, QStringLiteral("Warning"), message, more});
        break;
      case MessageKind::Error:
        services_.showMessage(this,
                              {QMessageBox::Critical, QStringLiteral("Error"), message, more});
        break;
    }
  });
}

void TForm1::ShowProgress(double fraction) {
  const int step = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kProgressSteps);
  QMetaObject::invokeMethod(
      this,
      [this, step] {
        if (conversion_ == nullptr) return;
        // A length not known shows as a bar that only says "busy".
        if (step > 0 && ProgressConvert->maximum() == 0)
          ProgressConvert->setRange(0, kProgressSteps);
        ProgressConvert->setValue(step);
      },
      Qt::QueuedConnection);
}

bool TForm1::CancelRequested() const {
  return cancelRequested_;
}

void TForm1::ShowRecording(const RecordingPictureView& recording) {
  OnWindowThread([this, &recording] {
    recording_ = std::make_unique<RecordingPictureView>(recording);
    // Offered once the run has ended: see SetBusy.
    ButtonBlocks->setEnabled(conversion_ == nullptr);
  });
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placedOnScreen_) return;
  placedOnScreen_ = true;
  // Once mapped, the frame the window manager gave it is known.
  QMetaObject::invokeMethod(
      this, [this] { KeepOnScreen(); }, Qt::QueuedConnection);
}

void TForm1::KeepOnScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const QRect frame = frameGeometry();
  // Before the window manager has framed it, frame and client are one; allow for the frame.
  const QSize outer = frame.size() == size() ? size() + kFrameAllowance : frame.size();
  const QPoint at = frame.topLeft();
  const int left = std::max(free.left(), std::min(at.x(), free.right() + 1 - outer.width()));
  const int top = std::max(free.top(), std::min(at.y(), free.bottom() + 1 - outer.height()));
  if (left != at.x() || top != at.y()) move(left, top);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (conversion_ != nullptr) {
    cancelRequested_ = true;
    closeWhenDone_ = true;
    event->ignore();
    return;
  }
  if (blocksWindow_ != nullptr) blocksWindow_->close();
  QWidget::closeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Button1 || watched == ButtonBlocks) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const auto button = static_cast<QPushButton*>(watched);
    if (enter && !key->isAutoRepeat() && button->isEnabled()) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Escape, wherever the focus is, cancels a running conversion as Cancel does; otherwise the
  // window has no cancel button and Escape does nothing.
  if (event->key() == Qt::Key_Escape && conversion_ != nullptr) {
    if (!cancelRequested_) Button1Clicked();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // The settings are locked while a conversion runs.
  if (conversion_ != nullptr) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (conversion_ != nullptr) return;
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  // The path's bytes as the file system has them, whatever their encoding.
  const std::string path = QFile::encodeName(urls.first().toLocalFile()).toStdString();
  if (EditFileDST->geometry().contains(event->position().toPoint())) {
    EditFileDST->setText(destinationText_.Show(path));
  } else {
    EditFileSRC->setText(sourceText_.Show(path));
    GuessDestinationIfFree();
  }
  RememberFolder(QFileInfo(urls.first().toLocalFile()).absolutePath());
  event->acceptProposedAction();
}

void TForm1::RequestTermination() {
  // Safe from any thread: the call is queued either way.
  // Queued, so that a request made before the event loop runs ends the loop at its first pass,
  // once the window has been shown.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                            Qt::QueuedConnection);
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt forgets that focus is to be shown whenever the window is activated; it is shown again,
  // so that a letter typed into the focused type list is seen to change it.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (QWidget* focused = focusWidget()) focused->update();
  }
  // The window manager is told of a fixed size and no maximise button; a maximise that comes
  // anyway (a shortcut, a manager that ignores the hints) is undone once it has settled.
  if (event->type() == QEvent::WindowStateChange && (windowState() & kLarger)) {
    QMetaObject::invokeMethod(
        this, [this] { setWindowState(windowState() & ~kLarger); }, Qt::QueuedConnection);
  }
}

void TForm1::ComboBox1Change() {
  EnableForType();
  // A guessed destination follows the type's extension.
  GuessDestinationIfFree();
}

void TForm1::EnableForType() {
  // Disabling keeps the tick: the other type simply does not read the box.
  // "recording to m5" reads polarity and channel from each block's checksum and the rate from
  // the file, so none of the three takes part.
  const ConversionType type = TypeAtPosition(ComboBox1->currentIndex());
  CheckInverted->setEnabled(type == ConversionType::WaveToM5);
  CheckFixChecksum->setEnabled(type == ConversionType::M5ToWave);
  ComboSampleRate->setEnabled(type != ConversionType::RecordingToM5);
}

void TForm1::GuessDestinationIfFree() {
  // A silent run converts exactly what it was given.
  if (FSilent) return;
  const QString destination = EditFileDST->text();
  if (!destination.trimmed().isEmpty() && destination != guessedDestination_) return;
  const ConversionType type = TypeAtPosition(ComboBox1->currentIndex());
  const std::string guess = GuessDestination(sourceText_.ReadPath(EditFileSRC->text()), type);
  if (guess.empty() && destination.isEmpty()) return;
  EditFileDST->setText(destinationText_.Show(guess));
  guessedDestination_ = EditFileDST->text();
}

void TForm1::TidyPath(TBrowseEdit* field) {
  const QString tidy = PathFromField(field->text());
  if (tidy != field->text() && !field->text().trimmed().isEmpty()) field->setText(tidy);
}

QString TForm1::DialogFolder(const QString& fieldText) const {
  const QString path = PathFromField(fieldText);
  if (!path.isEmpty()) {
    const QDir folder = QFileInfo(path).absoluteDir();
    if (folder.exists()) return folder.absolutePath();
  }
  return lastFolder_;
}

void TForm1::RememberFolder(const QString& chosen) {
  const QDir folder(chosen);
  if (folder.exists()) lastFolder_ = folder.absolutePath();
}

void TForm1::EditFileSRCButtonClick() {
  const ConversionType type = TypeAtPosition(ComboBox1->currentIndex());
  // "m5 to wave" converts MAME's tapes too.
  const QString& filter = type == ConversionType::WaveToM5        ? kWaveFilter
                          : type == ConversionType::RecordingToM5 ? kRecordingFilter
                                                                  : kTapesFilter;
  const FileDialogRequest request{FileDialogKind::Open, DialogPreset(EditFileSRC->text()), filter,
                                  QString(), DialogFolder(EditFileSRC->text())};
  if (const auto chosen = services_.chooseFile(this, request)) {
    EditFileSRC->setText(*chosen);
    RememberFolder(QFileInfo(*chosen).absolutePath());
    GuessDestinationIfFree();
  }
}

void TForm1::EditFileDSTButtonClick() {
  const ConversionType type = TypeAtPosition(ComboBox1->currentIndex());
  const bool wave = type == ConversionType::M5ToWave;
  const QString& filter = wave                                    ? kWaveFilter
                          : type == ConversionType::RecordingToM5 ? kTapesFilter
                                                                  : kTapeFilter;
  const FileDialogRequest request{FileDialogKind::Save, DialogPreset(EditFileDST->text()), filter,
                                  wave ? QStringLiteral("wav") : QStringLiteral("m5"),
                                  DialogFolder(EditFileDST->text())};
  if (const auto chosen = services_.chooseFile(this, request)) {
    EditFileDST->setText(*chosen);
    RememberFolder(QFileInfo(*chosen).absolutePath());
  }
}

void TForm1::Button1Clicked() {
  if (conversion_ != nullptr) {
    cancelRequested_ = true;
    // Disabled, the button loses the focus; it gets it back once the run has ended.
    refocusConvert_ = Button1->hasFocus();
    Button1->setEnabled(false);
    return;
  }
  // Convert with no destination typed writes beside the source, never over a file.
  if (EditFileDST->text().trimmed().isEmpty()) GuessDestinationIfFree();
  cancelRequested_ = false;
  recording_.reset();
  // The picture this run may bring is named after the destination it writes, whatever the
  // field says later.
  recordingName_ = QString::fromStdString(destinationText_.ReadPath(EditFileDST->text()));
  ButtonBlocks->setEnabled(false);
  if (blocksWindow_ != nullptr) blocksWindow_->close();
  // The conversion runs on a thread of its own, so that the window repaints and Cancel can be
  // pressed; what it shows comes back to this thread through the FormView calls.
  conversion_ = QThread::create([this] {
    try {
      frontEnd_.convertClicked(*this);
    } catch (const std::exception& failure) {
      try {
        ReportFailure(failure.what());
      } catch (...) {
        // Nothing is left to show it with.
      }
    } catch (...) {
    }
  });
  connect(conversion_, &QThread::finished, this, &TForm1::ConversionFinished);
  SetBusy(true);
  conversion_->start();
}

void TForm1::ConversionFinished() {
  conversion_->wait();
  delete conversion_;
  conversion_ = nullptr;
  SetBusy(false);
  if (closeWhenDone_) close();
}

void TForm1::SetBusy(bool busy) {
  // Every type stops part way through its progress, so Cancel is always offered.
  Button1->setText(busy ? kCancelText : kConvertText);
  Button1->setEnabled(true);
  // What the run reads stays as it was started: the fields, the type, the options, and the
  // picture of the last run.
  for (QWidget* setting : std::initializer_list<QWidget*>{ComboBox1, EditFileSRC, EditFileDST}) {
    setting->setEnabled(!busy);
  }
  if (busy) {
    for (QWidget* setting :
         std::initializer_list<QWidget*>{CheckInverted, CheckFixChecksum, ComboSampleRate}) {
      setting->setEnabled(false);
    }
  } else {
    EnableForType();
  }
  ButtonBlocks->setEnabled(!busy && recording_ != nullptr);
  if (!busy && refocusConvert_) Button1->setFocus();
  refocusConvert_ = false;
  if (busy) {
    setCursor(Qt::BusyCursor);
    Button1->setCursor(Qt::ArrowCursor);
    ProgressConvert->setRange(0, 0);
    ProgressConvert->show();
  } else {
    unsetCursor();
    Button1->unsetCursor();
    ProgressConvert->hide();
  }
}

void TForm1::ButtonBlocksClick() {
  if (recording_ == nullptr) return;
  if (blocksWindow_ == nullptr) {
    const QFileInfo info(recordingName_);
    const QString name = info.dir().filePath(info.completeBaseName() + QStringLiteral(".png"));
    blocksWindow_ = new TBlocksWindow(*recording_, name, services_, this);
    blocksWindow_->setAttribute(Qt::WA_DeleteOnClose);
    connect(blocksWindow_, &QObject::destroyed, this, [this] { blocksWindow_ = nullptr; });
  }
  blocksWindow_->show();
  blocksWindow_->raise();
  blocksWindow_->activateWindow();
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
  OnWindowThread([this, &text] {
    services_.showMessage(this, {QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                                 QString::fromStdString(text)});
  });
}

}  // namespace app
