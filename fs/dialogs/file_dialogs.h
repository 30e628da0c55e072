// AskOpenFileName and AskSaveFileName: the file dialogs of the file operations layer.
//
// Like every operation of the layer they choose their path at each call: the companion library's
// 32-bit dialogs (long names) when the 32-bit services are in use and the library is there, the
// 16-bit common dialogs (8.3 names) otherwise. The open dialog accepts only an existing file; the
// save dialog asks before replacing one; neither shows a read-only box.
#pragma once

#include <span>
#include <string_view>

#include "platform/user/window_handle.h"

namespace fs {

// file: the caller's buffer (260 bytes in the system), holding the proposed name and receiving the
// chosen path. filter: pairs of NUL-terminated strings ended by an empty one, read no further than
// the span. An empty title or initial folder stands for none. Non-zero when a file was chosen.
int AskOpenFileName(platform::user::HWND owner, std::string_view title, std::span<char> file,
                    std::span<const char> filter, std::string_view initialDir);
int AskSaveFileName(platform::user::HWND owner, std::string_view title, std::span<char> file,
                    std::span<const char> filter, std::string_view initialDir);

}  // namespace fs
