// The runtime's assertion box for the patch engine's internal checks: the message with caption
// "DebugStr", the stop icon, OK and Cancel, no owner. The update procedure hands it to the engine
// (patch::TheAssertionBox); the engine itself shows nothing.
#pragma once

#include <string_view>

namespace ui {

// OK returns; Cancel ends the program through FatalAppExit ("ABNORMAL PROGRAM TERMINATION").
void ShowAssertionBox(std::string_view message);

}  // namespace ui
