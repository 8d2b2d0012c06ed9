// The main window, Form1: the controls that hold the ConversionSettings, the type list's rule
// for the two option boxes, the file dialogs, and the message boxes. What happens at start-up
// and on "Convert" is FormLogic's; this class shows and reads.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "FormView.h"
#include "FrontEnd.h"
#include "WindowServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace app {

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

 protected:
  void changeEvent(QEvent* event) override;
  // A file dropped anywhere on the window becomes the source; the type stays the user's choice.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // A field shows a narrow string as UTF-8, which not every byte string is. The bytes set are
  // kept and read back for as long as the field still shows them, so a path from the command
  // line reaches the engine exactly as given.
  class NarrowText {
   public:
    QString Show(const std::string& bytes);
    std::string Read(const QString& current) const;

   private:
    std::string bytes_;
    QString shown_;
  };

  void ComboBox1Change();
  void EditFileSRCButtonClick();
  void EditFileDSTButtonClick();
  void Button1Clicked();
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

  bool FSilent = false;
  int exitStatus_ = 0;
  FrontEnd frontEnd_;
  WindowServices services_;
  NarrowText sourceText_;
  NarrowText destinationText_;
  NarrowText sampleRateText_;
};

}  // namespace app
