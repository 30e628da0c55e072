// The handle of a window, as the system's code holds it: a small number, 0 for "no window".
//
// Windows live in the window manager (window_manager.h); a handle names one and may outlive it, so
// every service checks it and treats a stale handle like no window at all.
#pragma once

#include <cstdint>

namespace platform::user {

enum class HWND : std::uint16_t {};
inline constexpr HWND kNoWindow{};

// Instances of modules, as the kernel hands them out (0: none).
enum class HINSTANCE : std::uint16_t {};

}  // namespace platform::user
