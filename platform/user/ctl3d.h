// The 3-D look of dialogs, as the CTL3D library gives it: the program registers its instance at
// start and unregisters at exit, and each dialog asks for the look of itself and its controls.
//
// Our displays always draw dialogs in the grey 3-D scheme; asking only marks the dialog, so that a
// transcript shows who asked.
#pragma once

#include <cstdint>

#include "platform/module/module_registry.h"
#include "platform/user/window_handle.h"

namespace platform::user {

inline constexpr std::uint16_t CTL3D_ALL = 0xFFFF;

bool Ctl3dRegister(module::ModuleHandle instance);
bool Ctl3dUnregister(module::ModuleHandle instance);
bool Ctl3dSubclassDlg(HWND dialog, std::uint16_t controls);

}  // namespace platform::user
