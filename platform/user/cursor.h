// Cursors: the arrow and the hourglass that the system shows while it works.
#pragma once

#include <cstdint>

#include "platform/module/module_registry.h"

namespace platform::user {

enum class HCURSOR : std::uint16_t {};
inline constexpr std::uint16_t IDC_ARROW = 32512;
inline constexpr std::uint16_t IDC_WAIT = 32514;

// The system's cursors (instance 0); 0 for other instances or ids.
HCURSOR LoadCursor(module::ModuleHandle instance, std::uint16_t id);
// Shows the cursor over the program's windows; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);

}  // namespace platform::user
