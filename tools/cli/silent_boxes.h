// The tool has no one to answer a message box: the engines' internal diagnostics (the patch
// engine's checksum assertion, for one) would otherwise be printed by the unattended display
// before the tool's own explanation of the same failure. This display answers every box with its
// default button and shows it only when -v asks for more.
#pragma once

#include "tools/cli/command_options.h"

namespace tools::cli {

// Installs the display for the rest of the process.
void SilenceMessageBoxes(const CommonOptions& options);

}  // namespace tools::cli
