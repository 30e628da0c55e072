// The runtime's own resources (string 3, the application title, and icons 106 to 110), compiled
// from res/uqarn.rc at build time and built into the executable as an NE module's bytes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/module/module_registry.h"

namespace res {

// The compiled module, as the build embedded it.
std::span<const std::uint8_t> ProgramResourceBytes();

// Registers the embedded module as the program instance of the process's module registry, so that
// LoadString(ProgramInstance(), 3, ...) reads the title; returns the instance's handle.
platform::module::ModuleHandle RegisterProgramResources();

}  // namespace res
