// The text report of an NE module.
#include "tools/rc/module_report.h"

#include <cstdio>
#include <sstream>

#include "platform/dosfs/ansi.h"

namespace tools::rc {

using namespace platform::module;

std::string VersionSummary(base::Bytes versionResource) {
  auto fixed = VerQueryFixedFileInfo(versionResource);
  if (!fixed) return "none";
  return FormatVersion(fixed->fileVersionMS, fixed->fileVersionLS) + " (product " +
         FormatVersion(fixed->productVersionMS, fixed->productVersionLS) + ")";
}

base::Result<std::string> ModuleReport(const NeModule& module, const std::string& fileName, const DecompileOptions& options) {
  std::ostringstream out;
  out << "// " << fileName << ": NE " << (module.IsLibrary() ? "library" : "program") << " module "
      << platform::dosfs::AnsiToUtf8(module.moduleName);
  if (!module.description.empty()) out << " (\"" << platform::dosfs::AnsiToUtf8(module.description) << "\")";
  out << ", Windows " << (module.windowsVersion >> 8) << "." << (module.windowsVersion & 0xFF) << "\n";
  // Only a version resource numbered 1 is looked up; without it the line reads "none", as it does
  // when VersionSummary finds no fixed record.
  const ResourceEntry* version = module.Find(ResourceType::kVersion, 1);
  out << "// File version: " << (version ? VersionSummary(module.Data(*version)) : "none") << "\n";
  out << "// " << module.resources.size() << " resources, data aligned to " << (1u << module.alignShift) << " bytes:\n";
  for (const ResourceEntry& entry : module.resources) {
    std::string type = entry.type.IsNumber() ? std::string(ResourceTypeName(entry.type.number())) : "";
    // A type with a known name shows both the name and its id; others show the id alone.
    type = type.empty() ? entry.type.ToString() : type + " (" + entry.type.ToString() + ")";
    char line[160];
    std::snprintf(line, sizeof line, "//   %-18s %-8s %6u bytes at 0x%06X, flags 0x%04X\n", type.c_str(),
                  platform::dosfs::AnsiToUtf8(entry.name.ToString()).c_str(), entry.length, entry.offset, entry.flags);
    out << line;
  }
  out << "\n";
  auto script = DecompileModule(module, options);
  // A script that cannot be produced fails the whole report, and the lines gathered so far are
  // dropped.
  if (!script) return base::Error{script.error()};
  out << *script;
  return out.str();
}

}  // namespace tools::rc
