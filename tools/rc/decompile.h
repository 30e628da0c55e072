// A module's resources written back as a resource script: what `uqarn-tool inspect` prints.
//
// The script compiles again into the same module when the module was made by our compiler: the
// statements come in the module's order, styles are written as the statement's defaults plus or
// minus named bits, and icons are written out as .ico files when a folder for them is given.
// What a script cannot say (extra bytes of a control, a caption without WS_CAPTION) is shown as a
// comment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/module/dialog_template.h"
#include "platform/module/ne_module.h"
#include "platform/module/version_info.h"

namespace tools::rc {

struct DecompileOptions {
  // When set, each icon group is written there as <id>.ico and the ICON statement names that file;
  // otherwise ICON statements are comments.
  std::optional<std::filesystem::path> iconFolder;
};

// Fails only when an icon file cannot be written; resources that cannot be parsed become comments.
base::Result<std::string> DecompileModule(const platform::module::NeModule& module,
                                                      const DecompileOptions& options = {});

// One dialog as a DIALOG statement.
std::string DecompileDialog(const platform::module::ResourceId& id, const platform::module::DialogTemplate& dialog);

// A version resource as a VERSIONINFO statement (either layout).
std::string DecompileVersion(const platform::module::ResourceId& id, const platform::module::VersionInfo& info);

// A string as a script literal: quotes doubled, control characters escaped, Windows-1252 shown as UTF-8.
std::string QuoteScriptString(std::string_view text);

}  // namespace tools::rc
