// Registration and the per-dialog request for the 3-D look.
#include "platform/user/ctl3d.h"

#include "platform/user/display_backend.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {
int gRegistrations = 0;
}

bool Ctl3dRegister(module::ModuleHandle /*instance*/) {
  ++gRegistrations;
  return true;
}

bool Ctl3dUnregister(module::ModuleHandle /*instance*/) {
  if (gRegistrations == 0) return false;
  --gRegistrations;
  return true;
}


bool Ctl3dSubclassDlg(HWND dialog, std::uint16_t /*controls*/) {
  Window* d = WindowFromHandle(dialog);
  if (!d || d->windowClass != WindowClass::kDialog) return false;
  d->threeD = true;
  CurrentDisplay().WindowChanged(dialog, WindowChange::kStyle);
  return true;
}

}  // namespace platform::user
