// QARNRead: the patch engine's one read routine for patch data and old data, and the engine's
// assertion box.
#pragma once

#include <cstdint>
#include <string_view>

#include "fs/file_ops.h"

namespace patch {

// Reads up to `count` bytes, no more than `remaining`. Mode 0 seeks to `position` first, mode 1
// reads at the current position. `ended` is set (never cleared) by the read that asks for at least
// everything that remains, before it happens. On return `count` holds the bytes read and
// `remaining` is lowered by them. 0, or -1 when the file layer fails (count and remaining unchanged).
std::int16_t QARNRead(fs::FileRef file, void* buffer, std::int16_t mode, std::int32_t position,
                      std::int32_t& count, std::int32_t& remaining, bool& ended);

// The engine's assertion box. The runtime points it at its "DebugStr" box (the stop icon, OK and
// Cancel; Cancel ends the program); the tools leave it empty, and the engine then goes on as after
// OK. A hook rather than a call, so that the engine knows nothing of windows, like its progress
// display (patch_request.h).
using AssertionBox = void (*)(std::string_view message);
AssertionBox& TheAssertionBox();

// Shows `message` in the assertion box, if there is one, and returns when the user answers OK.
void DebugStr(std::string_view message);

}  // namespace patch
