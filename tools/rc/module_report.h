// The text that `uqarn-tool inspect` prints for an NE module: a header, the file version, the list
// of resources by type and id, and the resources as a resource script (decompile.h).
#pragma once

#include <string>

#include "platform/module/ne_module.h"
#include "tools/rc/decompile.h"

namespace tools::rc {

base::Result<std::string> ModuleReport(const platform::module::NeModule& module,
                                                   const std::string& fileName, const DecompileOptions& options = {});

// "1.2.13.0 (product 1.2.13.0)" or "none".
std::string VersionSummary(base::Bytes versionResource);

}  // namespace tools::rc
