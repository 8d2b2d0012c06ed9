// What the start-up and Convert logic needs of the main window. The Qt window implements it;
// so does the headless view of a silent run without a display, and the tests' fake.
#pragma once

#include <string>
#include <vector>

#include "ConversionSettings.h"
#include "PictureInput.h"

namespace app {

enum class MessageKind { Information, Warning, Error };
enum class OutputStream { Out, Err };

// What the window shows of a decoded recording besides the memo: its picture, and the report's
// line for each block and unread stretch drawn, for pointing at them.
struct RecordingPictureView {
  picture::PictureInput picture;
  std::vector<std::string> blockLines;   // one per picture.blocks
  std::vector<std::string> unreadLines;  // one per picture.unread
};

class FormView {
 public:
  virtual ~FormView() = default;

  // The controls' values at this moment, Silent from the FSilent flag.
  virtual ConversionSettings Settings() const = 0;
  // Sets the controls (and FSilent) and brings the option boxes' enabled states in line with
  // the type, as ComboBox1Change does.
  virtual void SetSettings(const ConversionSettings& settings) = 0;
  virtual void ClearMemo() = 0;
  virtual void AddMemoLine(const std::string& line) = 0;
  // A modal box captioned "Information", "Warning" or "Error" with one "OK"; returns when
  // dismissed.
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
  // The same with details that may run long, behind a button of the box's own. A view without
  // such a box shows them after the text.
  virtual void ShowDetailedMessage(MessageKind kind, const std::string& text,
                                   const std::string& details) {
    ShowMessage(kind, details.empty() ? text : text + "\n\n" + details);
  }
  // The default failure report of an interactive run: text in a modal box captioned with the
  // application's title; returns when dismissed.
  virtual void ReportFailure(const std::string& text) = 0;
  // One line for the script that started the program, on its standard output or error.
  virtual void PrintLine(OutputStream stream, const std::string& line) = 0;
  // Makes the event loop end at its next pass.
  virtual void RequestTermination() = 0;

  // For a window that converts off its own thread: how far the conversion has come (0 to 1; 0
  // while the length is unknown), and whether the user has asked it to stop. Both are called on
  // the conversion's thread; a view that converts where it is called keeps these defaults.
  virtual void ShowProgress(double /*fraction*/) {}
  virtual bool CancelRequested() const { return false; }
  // After an interactive "recording to m5" that wrote its tape.
  virtual void ShowRecording(const RecordingPictureView& /*recording*/) {}
};

}  // namespace app
