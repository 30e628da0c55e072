// 8.3 names: which names the 16-bit services can show, the alias of every other host name, and
// the DOS wildcard match.
//
// An alias depends only on the host name (its first two characters, '~', five characters of a hash
// of the whole name, the first three characters of the extension: "README.html" becomes something
// like "RE~K3Q7Z.HTM"), so it is the same in every listing and in every run, whatever else the
// folder holds. Two names of one folder share an alias about once in 45 million pairs of names that
// begin alike; the exact and case-insensitive names are always looked up first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::dosfs {

// True for a valid 8.3 name in either case: 1 to 8 characters, optionally a dot and 1 to 3 more,
// none of them a space or one of "*+,./:;<=>?[\]|.
bool IsShortName(std::string_view ansiName);

// The upper-case 8.3 name under which the 16-bit services show a host name (UTF-8 bytes).
std::string ShortNameOf(std::string_view hostName);

// The same, for a name whose ANSI form (nullopt where ANSI cannot show it) is known already.
std::string ShortNameOf(std::string_view hostName, const std::optional<std::string>& ansi);

// The name under which the 32-bit services show a host name: the name itself in ANSI, or its
// short name when ANSI cannot show it.
std::string LongNameOf(std::string_view hostName);

// Both names at once, converting the host name only once (a listing makes them for every entry).
void NamesOf(std::string_view hostName, std::string& shortName, std::string& longName);

// DOS wildcards, compared without regard to case: '?' is one character, '*' any run of characters;
// "*.*" and a pattern ending in ".*" also take names without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);
bool HasWildcards(std::string_view pattern);

}  // namespace platform::dosfs
