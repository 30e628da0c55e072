// A module's resources, and any file's version information, as JSON: what `uqarn-tool inspect
// --json` prints. Texts are converted from Windows-1252 to UTF-8, as JSON requires.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/module/ne_module.h"
#include "platform/module/version_info.h"

namespace tools::rc {

// Header fields, the resource list, and every string, dialog, icon group, version resource and
// language code parsed; a resource that cannot be parsed is listed under "errors".
nlohmann::json DescribeModule(const platform::module::NeModule& module);

// {"fileVersion": "1.2.13.0", "productVersion": ..., "fixed": {...}, "strings": {...}}
nlohmann::json DescribeVersion(const platform::module::VersionInfo& info);

}  // namespace tools::rc
