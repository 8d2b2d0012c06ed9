/*
 * Presents a C++ form to the program as a table of C function pointers, and wraps the program's
 * two entry points as function objects. A call from the program arrives in a static function with
 * the CView as its first argument, runs under a guard that turns exceptions into -1, and goes on
 * to the form with its values converted. A CView lives on the stack for one formCreate or
 * convertClicked call, so the program must not hold the view beyond that call.
 */
#include "HostFrontEnd.h"

#include <new>
#include <string>

#include "RecordingInC.h"
#include "SettingsInC.h"

namespace app {
namespace {

// A FormView as the C view the program works. No exception may reach the program: a call that
// fails (memory ran out) returns -1, and the program raises it again on its side.
class CView {
 public:
  // The table is filled by position, so the functions must stand in the order of TallowinView's
  // fields. The leading this comes back as self in each call; a copied CView would still hand out
  // the address of the first.
  explicit CView(FormView& form)
      : form_(form),
        view_{this,         Settings,     SetSettings,   ClearMemo,          AddMemoLine,
              PrintLine,    ShowMessage,  ReportFailure, RequestTermination, ShowDetailedMessage,
              ShowProgress, ShowRecording} {}

  const TallowinView& view() const { return view_; }

 private:
  template <typename Call>
  static int Guard(void* self, const Call& call) {
    try {
      call(*static_cast<CView*>(self));
      return 0;
    } catch (...) {
      return -1;
    }
  }

  static int Settings(void* self, TallowinSettings* out) {
    return Guard(self, [out](CView& v) {
      // Converted from the member, not from a temporary, so whatever the C struct may borrow from
      // it is still there after the return.
      v.settings_ = v.form_.Settings();
      *out = ToC(v.settings_);
    });
  }
  static int SetSettings(void* self, const TallowinSettings* settings) {
    return Guard(self, [settings](CView& v) { v.form_.SetSettings(FromC(*settings)); });
  }
  static int ClearMemo(void* self) {
    return Guard(self, [](CView& v) { v.form_.ClearMemo(); });
  }
  static int AddMemoLine(void* self, const char* line) {
    return Guard(self, [line](CView& v) { v.form_.AddMemoLine(line); });
  }
  static int PrintLine(void* self, int stream, const char* line) {
    return Guard(self, [stream, line](CView& v) {
      v.form_.PrintLine(stream == kTallowinErr ? OutputStream::Err : OutputStream::Out, line);
    });
  }
  static MessageKind KindFromC(int kind) {
    return kind == kTallowinError     ? MessageKind::Error
           : kind == kTallowinWarning ? MessageKind::Warning
                                      : MessageKind::Information;
  }
  static int ShowMessage(void* self, int kind, const char* text) {
    return Guard(self, [kind, text](CView& v) { v.form_.ShowMessage(KindFromC(kind), text); });
  }
  static int ShowDetailedMessage(void* self, int kind, const char* text, const char* details) {
    return Guard(self, [kind, text, details](CView& v) {
      v.form_.ShowDetailedMessage(KindFromC(kind), text, details);
    });
  }
  static int ShowProgress(void* self, double fraction, int* cancel) {
    return Guard(self, [fraction, cancel](CView& v) {
      // Progress comes first, so a cancel made while the form handles it is reported by this same
      // call. If the form throws, cancel is left unwritten and only the -1 counts.
      v.form_.ShowProgress(fraction);
      *cancel = v.form_.CancelRequested() ? 1 : 0;
    });
  }
  static int ShowRecording(void* self, const TallowinRecording* recording) {
    return Guard(self, [recording](CView& v) { v.form_.ShowRecording(FromC(*recording)); });
  }
  static int ReportFailure(void* self, const char* text) {
    return Guard(self, [text](CView& v) { v.form_.ReportFailure(text); });
  }
  static int RequestTermination(void* self) {
    return Guard(self, [](CView& v) { v.form_.RequestTermination(); });
  }

  FormView& form_;
  // What the last Settings call handed out, kept until the next.
  ConversionSettings settings_;
  TallowinView view_;
};

}  // namespace

FrontEnd HostFrontEnd(const TallowinHost& host) {
  return {[&host](FormView& form, const ConversionSettings& commandLine) {
            CView view(form);
            const ConversionSettings held = commandLine;
            const TallowinSettings c = ToC(held);
            return host.formCreate(&view.view(), &c);
          },
          [&host](FormView& form) {
            CView view(form);
            // No reason crosses the boundary with a non-zero result, so it becomes bad_alloc here.
            // The result of formCreate is an exit status instead and is passed on unjudged.
            if (host.convertClicked(&view.view()) != 0) throw std::bad_alloc();
          }};
}

}  // namespace app
