// The parts of a DOS path as the run-time library's _splitpath gives them: drive ("C:"), folder
// with its backslashes ("\APP\SUB\"), base name ("EDIT") and extension with its dot (".EXE").
// Pure string work: nothing here looks at the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fs {

struct PathParts {
  std::string drive;  // "C:" or empty
  std::string dir;    // up to and with the last '\' or '/', or empty
  std::string name;   // the last component without its extension
  std::string ext;    // from the last '.' of the last component, or empty
};

PathParts SplitPath(std::string_view path);

// Drive and folder: "C:\APP\" for "C:\APP\EDIT.EXE".
std::string FolderOf(std::string_view path);
// Name and extension: "EDIT.EXE".
std::string FileNameOf(std::string_view path);
// The folder names between the drive and the file: "APP", "SUB" for "C:\APP\SUB\EDIT.EXE".
std::vector<std::string> FolderNamesOf(std::string_view path);

}  // namespace fs
