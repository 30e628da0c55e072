// LoadLibrary of the 16-bit KERNEL on DOS paths: the named file is found as the 16-bit file calls
// find it and loaded by the resource-module reader. A module is freed with module::FreeLibrary.
#pragma once

#include <string_view>

#include "platform/module/module_registry.h"

namespace platform::kernel {

// A handle above 32 for a module that can be served; otherwise 2 when the file cannot be found (or
// is a folder), else the reader's error code.
module::ModuleHandle LoadLibrary(std::string_view dosPath);

}  // namespace platform::kernel
