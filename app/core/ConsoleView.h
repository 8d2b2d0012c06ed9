// The FormView of a silent run when no window can be opened: the settings live in memory, a
// message becomes one line on a stream (an error on standard error), and there is no event
// loop to end.
#pragma once

#include <ostream>
#include <string>

#include "FormView.h"

namespace app {

class ConsoleView : public FormView {
 public:
  // Starts with the values the window is built with.
  ConsoleView(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  ConversionSettings Settings() const override { return settings_; }
  void SetSettings(const ConversionSettings& settings) override { settings_ = settings; }
  void ClearMemo() override {}
  // Information to out, Error to err, each as the text and a line end, flushed at once.
  void ShowMessage(MessageKind kind, const std::string& text) override;
  // To err, as an Error is.
  void ReportFailure(const std::string& text) override { ShowMessage(MessageKind::Error, text); }
  // There is no event loop: the program ends when FormCreate returns.
  void RequestTermination() override {}

 private:
  std::ostream& out_;
  std::ostream& err_;
  ConversionSettings settings_;
};

}  // namespace app
