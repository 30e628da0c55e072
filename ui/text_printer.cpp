// Printing through lp or lpr.
#include "ui/text_printer.h"

namespace ui {

std::optional<std::string> FindPrintProgram() {
  for (const char* name : {"lp", "lpr"}) {
    if (platform::host::ProgramOnPath(name)) return std::string(name);
  }
  return std::nullopt;
}

platform::host::ProcessId StartPrintJob(const std::filesystem::path& hostFile) {
  const auto program = FindPrintProgram();
  if (!program) return -1;
  // An absolute path begins with '/', so it cannot be taken for an option.
  std::error_code ec;
  const std::string file = std::filesystem::absolute(hostFile, ec).string();
  if (ec) return -1;
  return platform::host::StartProgram({*program, file}, true);
}

}  // namespace ui
