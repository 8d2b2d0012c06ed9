// What the start-up and Convert logic needs of the main window. The Qt window implements it;
// so does the headless view of a silent run without a display, and the tests' fake.
#pragma once

#include <string>

#include "ConversionSettings.h"

namespace app {

enum class MessageKind { Information, Warning, Error };
enum class OutputStream { Out, Err };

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
  // The default failure report of an interactive run: text in a modal box captioned with the
  // application's title; returns when dismissed.
  virtual void ReportFailure(const std::string& text) = 0;
  // One line for the script that started the program, on its standard output or error.
  virtual void PrintLine(OutputStream stream, const std::string& line) = 0;
  // Makes the event loop end at its next pass.
  virtual void RequestTermination() = 0;
};

}  // namespace app
