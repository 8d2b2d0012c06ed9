// The FormView of a silent run when no window can be opened: the settings live in memory, the
// lines for the script go to the two streams, and there is neither a memo, a box nor an event
// loop. A silent run shows no box but the "Error" box, whose message the front end also prints
// on standard error, so nothing is lost.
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
  void AddMemoLine(const std::string&) override {}
  void ShowMessage(MessageKind, const std::string&) override {}
  void ReportFailure(const std::string&) override {}
  // The line and a line end, flushed at once.
  void PrintLine(OutputStream stream, const std::string& line) override;
  // There is no event loop: the program ends when FormCreate returns.
  void RequestTermination() override {}

 private:
  std::ostream& out_;
  std::ostream& err_;
  ConversionSettings settings_;
};

}  // namespace app
