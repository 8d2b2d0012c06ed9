#include "WindowHost.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "Errors.h"
#include "FailureReport.h"
#include "FormLogic.h"
#include "FormView.h"
#include "RecordingInC.h"
#include "SettingsInC.h"

namespace app {
namespace {

// The module's window as a FormView. A call that the module could not carry out ran out of
// memory there; here it becomes the same failure as any other allocation.
class ModuleView final : public FormView {
 public:
  explicit ModuleView(const TallowinView& view) : view_(view) {}

  ConversionSettings Settings() const override {
    TallowinSettings settings{};
    Check(view_.settings(view_.self, &settings));
    return FromC(settings);
  }
  void SetSettings(const ConversionSettings& settings) override {
    const TallowinSettings c = ToC(settings);
    Check(view_.setSettings(view_.self, &c));
  }
  void ClearMemo() override { Check(view_.clearMemo(view_.self)); }
  void AddMemoLine(const std::string& line) override {
    Check(view_.addMemoLine(view_.self, line.c_str()));
  }
  void ShowMessage(MessageKind kind, const std::string& text) override {
    Check(view_.showMessage(view_.self, KindToC(kind), text.c_str()));
  }
  void PrintLine(OutputStream stream, const std::string& line) override {
    const int c = stream == OutputStream::Err ? kTallowinErr : kTallowinOut;
    // What fails there is the write, not memory.
    if (view_.printLine(view_.self, c, line.c_str()) != 0) {
      throw tape::Error(stream == OutputStream::Err ? "Cannot write to standard error"
                                                    : "Cannot write to standard output");
    }
  }
  void ReportFailure(const std::string& text) override {
    Check(view_.reportFailure(view_.self, text.c_str()));
  }
  void RequestTermination() override { Check(view_.requestTermination(view_.self)); }
  void ShowDetailedMessage(MessageKind kind, const std::string& text,
                           const std::string& details) override {
    Check(view_.showDetailedMessage(view_.self, KindToC(kind), text.c_str(), details.c_str()));
  }
  void ShowProgress(double fraction) override {
    int cancel = 0;
    Check(view_.showProgress(view_.self, fraction, &cancel));
    cancelRequested_ = cancel != 0;
  }
  // The window tells with each progress call; nothing is asked in between.
  bool CancelRequested() const override { return cancelRequested_; }
  void ShowRecording(const RecordingPictureView& recording) override {
    const RecordingInC c(recording);
    Check(view_.showRecording(view_.self, &c.c()));
  }

 private:
  static void Check(int result) {
    if (result != 0) throw std::bad_alloc();
  }
  static int KindToC(MessageKind kind) {
    return kind == MessageKind::Error     ? kTallowinError
           : kind == MessageKind::Warning ? kTallowinWarning
                                          : kTallowinInformation;
  }

  const TallowinView& view_;
  bool cancelRequested_ = false;
};

int FormCreateForModule(const TallowinView* view, const TallowinSettings* commandLine) {
  try {
    ModuleView form(*view);
    return FormCreate(form, FromC(*commandLine));
  } catch (const std::exception& failure) {
    // The window could not be set up: nothing is shown, so the terminal is told.
    std::cerr << "tallowin: " << FailureMessage(failure) << std::endl;
  } catch (...) {
    std::cerr << "tallowin: unknown failure" << std::endl;
  }
  return 1;
}

int ConvertClickedForModule(const TallowinView* view) {
  try {
    ModuleView form(*view);
    ConvertClicked(form);
    return 0;
  } catch (...) {
    // The report itself could not be shown.
    return -1;
  }
}

constexpr TallowinHost kHost{FormCreateForModule, ConvertClickedForModule};

}  // namespace

const TallowinHost& ProgramHost() {
  return kHost;
}

}  // namespace app
