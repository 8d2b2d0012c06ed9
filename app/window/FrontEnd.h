// What the window asks of the front end's core: start-up and the Convert action. In the module
// they are the program's, reached through the module boundary (HostFrontEnd); tests and tools
// hand in the core's own functions.
#pragma once

#include <functional>

#include "ConversionSettings.h"
#include "FormView.h"

namespace app {

struct FrontEnd {
  // FormCreate: returns the exit status.
  std::function<int(FormView&, const ConversionSettings& commandLine)> formCreate;
  // Button1Click with its failure shown by FormView::ReportFailure.
  std::function<void(FormView&)> convertClicked;
};

}  // namespace app
