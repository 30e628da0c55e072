// Printing a plain text file through the host's print spooler: `lp`, else `lpr`, found on the
// search path and started with an argument vector (never through a shell), without waiting.
//
// This stands in for the Windows directory's Notepad, which prints a file when started with /p.
// It is the one place of the user interface that starts a host program (through the platform's
// StartProgram); the spooler reads the file itself, so it is given the host path of the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/host/start_program.h"

namespace ui {

// "lp" or "lpr", whichever is an executable file in a folder of PATH (lp first); nothing when
// neither is.
std::optional<std::string> FindPrintProgram();

// Starts the print program on the file with its standard input and output on /dev/null. Returns
// the child's process id, or -1 when there is no print program or it could not be started. The
// caller does not wait for it.
platform::host::ProcessId StartPrintJob(const std::filesystem::path& hostFile);

}  // namespace ui
