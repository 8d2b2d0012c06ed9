// The main window, Form1: the controls that hold the ConversionSettings, the type list's rule
// for the two option boxes, the file dialogs, and the message boxes. What happens at start-up
// and on "Convert" is FormLogic's; this class shows and reads.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "FormView.h"
#include "FrontEnd.h"
#include "WindowServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace app {

class TBlocksWindow;
class TBrowseEdit;
class TTypeAheadCombo;

// The application's title: the task bar's name for it and the failure report's caption.
inline constexpr char kApplicationTitle[] = "Tallowin";

class TForm1 final : public QWidget, public FormView {
  Q_OBJECT

 public:
  // Builds the window and runs the front end's FormCreate on the settings the command line
  // gave; in a silent run the conversion happens here, before the window is shown.
  TForm1(const ConversionSettings& commandLine, FrontEnd frontEnd,
         WindowServices services = DesktopWindowServices());
  // A conversion still running is cancelled and waited for.
  ~TForm1() override;

  // What FormCreate returned: the process's exit status.
  int ExitStatus() const { return exitStatus_; }

  ConversionSettings Settings() const override;
  void SetSettings(const ConversionSettings& settings) override;
  void ClearMemo() override;
  void AddMemoLine(const std::string& line) override;
  void PrintLine(OutputStream stream, const std::string& line) override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void ReportFailure(const std::string& text) override;
  void RequestTermination() override;
  // These may be called from the conversion's thread: every call but the progress waits for the
  // window's own thread to carry it out, and the progress is only queued.
  void ShowDetailedMessage(MessageKind kind, const std::string& text,
                           const std::string& details) override;
  void ShowProgress(double fraction) override;
  bool CancelRequested() const override;
  void ShowRecording(const RecordingPictureView& recording) override;

  // Whether a conversion started by "Convert" is still running.
  bool Converting() const { return conversion_ != nullptr; }
  // The window of the last recording's blocks, while it is open.
  TBlocksWindow* BlocksWindow() const { return blocksWindow_; }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // During a conversion the window cancels it and closes once it has ended.
  void closeEvent(QCloseEvent* event) override;
  // A file dropped on the destination field becomes the destination, anywhere else the source;
  // the type stays the user's choice.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Escape cancels a running conversion.
  void keyPressEvent(QKeyEvent* event) override;
  // Enter on a focused button presses it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A field shows a narrow string as UTF-8, which not every byte string is. The bytes set are
  // kept and read back for as long as the field still shows them, so a path from the command
  // line reaches the engine exactly as given.
  class NarrowText {
   public:
    QString Show(const std::string& bytes);
    std::string Read(const QString& current) const;
    // A path field's: an edited text is taken without blanks around it, and a file:// URI as
    // its path.
    std::string ReadPath(const QString& current) const;

   private:
    std::string bytes_;
    QString shown_;
  };

  void ComboBox1Change();
  // The type's rule for the option boxes and the sample rate.
  void EnableForType();
  void EditFileSRCButtonClick();
  void EditFileDSTButtonClick();
  void Button1Clicked();
  void ButtonBlocksClick();
  void ConversionFinished();
  void SetBusy(bool busy);
  // A source given while the destination is empty, or still holds the last guess, gets one
  // beside it.
  void GuessDestinationIfFree();
  // A path field's text after editing, as the path it stands for.
  void TidyPath(TBrowseEdit* field);
  // Where a field's dialog opens: the folder of its file, else the last one chosen.
  QString DialogFolder(const QString& fieldText) const;
  void RememberFolder(const QString& chosen);
  // Moves the window inside the screen's free area, where a scale factor pushed it off.
  void KeepOnScreen();
  // Runs call on the window's thread and waits for it; what it throws is thrown here.
  void OnWindowThread(const std::function<void()>& call) const;
  // Runs an event handler; what it throws goes to the default failure report, never into Qt.
  void Handle(const std::function<void()>& handler);

  QLabel* Label1;
  QLabel* Label2;
  QWidget* Bevel1;
  QLabel* Label3;
  QLabel* Label4;
  QPlainTextEdit* Memo1;
  QComboBox* ComboBox1;
  QPushButton* Button1;
  QCheckBox* CheckInverted;
  TBrowseEdit* EditFileSRC;
  TBrowseEdit* EditFileDST;
  QCheckBox* CheckFixChecksum;
  TTypeAheadCombo* ComboSampleRate;
  QPushButton* ButtonBlocks;
  QProgressBar* ProgressConvert;

  bool FSilent = false;
  int exitStatus_ = 0;
  FrontEnd frontEnd_;
  WindowServices services_;
  NarrowText sourceText_;
  NarrowText destinationText_;
  NarrowText sampleRateText_;
  QString guessedDestination_;
  // The destination of the run that made recording_, whose name its picture takes.
  QString recordingName_;
  QString lastFolder_;
  QThread* conversion_ = nullptr;
  std::atomic<bool> cancelRequested_ = false;
  bool closeWhenDone_ = false;
  bool refocusConvert_ = false;
  bool placedOnScreen_ = false;
  std::unique_ptr<RecordingPictureView> recording_;
  TBlocksWindow* blocksWindow_ = nullptr;
};

}  // namespace app
