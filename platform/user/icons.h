// Icons of modules: LoadIcon and the icons of the system.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/module/module_registry.h"

namespace platform::user {

// The module's icon group `id`, in its image for 32 pixels; 0 when the module lacks it. The icon
// lives until DestroyIcon.
gdi::HICON LoadIcon(module::ModuleHandle module, std::uint16_t id);

}  // namespace platform::user
