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

// The assertion box: `message` with caption "DebugStr", the stop icon, OK and Cancel, no owner.
// OK returns; Cancel ends the program through FatalAppExit ("ABNORMAL PROGRAM TERMINATION").
void DebugStr(std::string_view message);

}  // namespace patch
