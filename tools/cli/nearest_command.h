// The message for a first word that is no subcommand: it says so and, as git does, suggests the
// subcommands nearest to what was typed.
#pragma once

#include <string>
#include <vector>

namespace tools::cli {

// "'mak' is not a uqarn-tool command; did you mean 'make'?" (or several, or a pointer to --help
// when none is near).
std::string UnknownCommandMessage(const std::string& typed, const std::vector<std::string>& commands);

// The edit distance of two words: insertions, deletions, substitutions and swaps of neighbours.
std::size_t EditDistance(const std::string& a, const std::string& b);

}  // namespace tools::cli
