// The program's side of the window module's boundary: its front end as the C functions that the
// module calls, working the module's window through its C view.
#pragma once

#include "WindowModule.h"

namespace app {

// FormCreate and the Convert action of this program, for the window module.
const TallowinHost& ProgramHost();

}  // namespace app
