// Starting a host program the way the system starts one: found on the search path, given an argument
// vector (never a shell), its standard input on /dev/null, and not waited for.
//
// This is the one place that starts host programs for the system's code: the readme's print job
// and the companion library's folder window both come here. It is not for programs that are waited
// on or whose output is read (the tests have their own runner for those).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

using ProcessId = pid_t;

// Whether `name` is an executable file in a folder of PATH (an empty entry is the working folder, as
// execvp reads it).
bool ProgramOnPath(std::string_view name);

// Starts args[0], looked up on PATH, with `args` as its argument vector. Standard input is /dev/null,
// and so is standard output when `quietOutput` is set. The child's process id, or -1 when it could
// not be started.
ProcessId StartProgram(const std::vector<std::string>& args, bool quietOutput);

}  // namespace platform::host
