// The password of a secret key: asked on the terminal without echo, or read as one line from
// standard input when that is no terminal (for scripts and tests, as minisign does it).
#pragma once

#include <optional>
#include <string>

namespace tools::cli {

// Nothing when standard input ended before a line or cannot be read.
std::optional<std::string> AskPassword(const std::string& prompt);

}  // namespace tools::cli
