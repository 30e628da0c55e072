// The staging directory: a private folder that lives for one run. The payload's files are unpacked
// into it, the companion library is loaded from it, and the new file is built in it; at exit it is
// removed with everything in it.
//
// Every operation here uses the 16-bit (8.3) file services, also when the 32-bit services run, so
// files made with long names are found and deleted through their short names.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The staging directory's DOS path (at most 259 characters, no trailing backslash); empty until made.
const std::string& StagingDir();

// Makes the directory in the temporary directory, in one step, with a fresh name that begins with
// "QAR" and that only its owner may enter. True when it was made; when it was not, StagingDir() stays
// empty and StagingDirError() says why.
bool CreateStagingDir();
// Why the last CreateStagingDir failed, in the system's words ("No such file or directory").
std::string StagingDirError();
// Removes it with everything in it, if it exists; afterwards StagingDir() is empty.
void RemoveStagingDir();

// Removes a directory tree depth first; a failure in one entry does not stop the others. A symbolic
// link is removed itself, never what it names. True when the directory itself was removed.
bool DeleteTree(std::string_view directory);
bool IsDirectory(std::string_view path);
bool IsPlainFile(std::string_view path);
// True when the platform deleted the file (a read-only file is refused).
bool DeleteNamedFile(std::string_view path);

}  // namespace shell
