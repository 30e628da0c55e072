// The resource compiler: a resource script in, an NE resource-only module out.
//
// The script language is a subset of the usual Windows resource scripts, described for vendors in
// docs/resource-script.md: STRINGTABLE, DIALOG with its control statements, ICON from .ico files,
// VERSIONINFO, LANGUAGE (which also writes the type-255 resource holding the language code), and
// #define / #include for ids. Every error names the script and the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tools::rc {

struct CompileOptions {
  std::string moduleName;   // empty: the script's file name without extension, in upper case
  std::string description;  // empty: "<module name> resources"
};

base::Result<std::vector<std::uint8_t>> CompileScriptFile(const std::filesystem::path& script,
                                                                      const CompileOptions& options = {});

// `displayName` names the script in messages; files it names (includes, icons) are found in `baseDir`.
base::Result<std::vector<std::uint8_t>> CompileScriptText(std::string_view text,
                                                                      const std::string& displayName,
                                                                      const std::filesystem::path& baseDir,
                                                                      const CompileOptions& options = {});

}  // namespace tools::rc
