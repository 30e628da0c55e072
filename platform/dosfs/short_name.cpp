// 8.3 names, aliases and wildcards; see short_name.h.
#include "platform/dosfs/short_name.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/dosfs/ansi.h"

namespace platform::dosfs {

namespace {

// Which bytes may stand in a short name, by value: every walk asks for each byte of each name.
constexpr std::array<bool, 256> kShortNameChars = [] {
  std::array<bool, 256> table{};
  for (int byte = 0x20; byte < 256; ++byte) table[static_cast<std::size_t>(byte)] = true;
  for (char bad : std::string_view(" \"*+,./:;<=>?[\\]|")) table[static_cast<unsigned char>(bad)] = false;
  return table;
}();

bool IsShortNameChar(char ch) { return kShortNameChars[static_cast<unsigned char>(ch)]; }

bool IsAscii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

// What ANSI shows of a host name; an ASCII name is its own ANSI form, which spares the converter.
std::optional<std::string> AnsiOf(std::string_view hostName) {
  if (IsAscii(hostName)) return std::string(hostName);
  return Utf8ToAnsi(hostName);
}

// The characters of `text` that may stand in a short name, upper case, at most `limit` of them.
std::string KeepShortNameChars(std::string_view text, std::size_t limit) {
  std::string out;
  for (char ch : text) {
    if (out.size() == limit) break;
    if (IsShortNameChar(ch) && ch != '~') out += AnsiUpper(ch);
  }
  return out;
}

// FNV-1a over the host bytes: stable across runs and builds, unlike std::hash.
std::uint32_t NameHash(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 16777619u;
  }
  return hash;
}

bool MatchFrom(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point per '*', linear in practice for short names.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AnsiUpper(pattern[p]) == AnsiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool IsShortName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char ch : base) {
    if (!IsShortNameChar(ch)) return false;
  }
  for (char ch : ext) {
    if (!IsShortNameChar(ch)) return false;
  }
  return true;
}

std::string ShortNameOf(std::string_view hostName) { return ShortNameOf(hostName, AnsiOf(hostName)); }

std::string ShortNameOf(std::string_view hostName, const std::optional<std::string>& ansi) {
  if (ansi && IsShortName(*ansi)) return AnsiUpper(*ansi);

  // Work on what ANSI can show of the name; other characters only count in the hash.
  std::string visible;
  if (ansi) {
    visible = *ansi;
  } else {
    for (char ch : hostName) {
      if (static_cast<unsigned char>(ch) < 0x80) visible += ch;
    }
  }
  const auto dot = visible.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  // Two characters of the name and five of the hash: folders such as /usr/lib hold a thousand names
  // that begin alike, and a shorter hash would give two of them one alias.
  const std::string base = KeepShortNameChars(std::string_view(visible).substr(0, hasExt ? dot : visible.size()), 2);
  const std::string ext = hasExt ? KeepShortNameChars(std::string_view(visible).substr(dot + 1), 3) : "";

  static constexpr std::string_view kDigits = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
  std::uint32_t hash = NameHash(hostName);
  std::string alias = base + "~";
  for (int i = 0; i < 5; ++i) {
    alias += kDigits[hash % kDigits.size()];
    hash /= static_cast<std::uint32_t>(kDigits.size());
  }
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

std::string LongNameOf(std::string_view hostName) {
  if (auto ansi = AnsiOf(hostName)) return *ansi;
  return ShortNameOf(hostName);
}

void NamesOf(std::string_view hostName, std::string& shortName, std::string& longName) {
  std::optional<std::string> ansi = AnsiOf(hostName);
  shortName = ShortNameOf(hostName, ansi);
  longName = ansi ? std::move(*ansi) : shortName;
}

bool HasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (MatchFrom(pattern, name)) return true;
  // "NAME.*" also finds "NAME" with no extension, as DOS does.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos) {
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

}  // namespace platform::dosfs
