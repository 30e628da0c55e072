// 8.3 names, aliases and wildcards; see short_name.h.
#include "platform/dosfs/short_name.h"

#include <cstdint>
#include <optional>

#include "platform/dosfs/ansi.h"

namespace platform::dosfs {

namespace {

bool IsShortNameChar(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte < 0x20) return false;
  for (char bad : std::string_view(" \"*+,./:;<=>?[\\]|")) {
    if (ch == bad) return false;
  }
  return true;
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

std::string ShortNameOf(std::string_view hostName) {
  const std::optional<std::string> ansi = Utf8ToAnsi(hostName);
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
  if (auto ansi = Utf8ToAnsi(hostName)) return *ansi;
  return ShortNameOf(hostName);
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
