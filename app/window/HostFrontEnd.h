// The module's side of its boundary with the program: the program's FrontEnd, working a
// FormView of this module through the C view that the program takes.
#pragma once

#include "FrontEnd.h"
#include "WindowModule.h"

namespace app {

// host must outlive the result.
FrontEnd HostFrontEnd(const TallowinHost& host);

}  // namespace app
