// Tokens of a resource script, with the preprocessing a language library needs.
//
// The lexer reads a whole script (and the files it includes) into a list of tokens, each with the
// file and line it came from, so that every later error can name its line. Preprocessing is the
// small part of the C preprocessor that resource scripts use for ids:
//   #define NAME tokens...   object-like macros, expanded where NAME appears later
//   #undef NAME
//   #include "file"          read in place, relative to the including file's folder
//   #include <file>          ignored: the usual system constants are built in (constants.h)
//   #pragma ...              ignored
// Conditional directives are not supported and are reported as errors.
//
// Text: a file that is valid UTF-8 (with or without a byte-order mark) has its strings converted to
// Windows-1252, the 8-bit text of modules, and a character that cannot be stored is an error; any
// other file is taken to be Windows-1252 already and its bytes are kept as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools::rc {

struct SourceLocation {
  std::string file;  // as the user named it
  int line = 0;
  std::string ToString() const { return file + ":" + std::to_string(line); }
};

enum class TokenKind { kEnd, kName, kNumber, kString, kPunct };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;         // a name, a punctuation character, or a string's Windows-1252 bytes
  std::int64_t number = 0;  // for kNumber
  SourceLocation where;

  bool Is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
  bool IsPunct(char c) const { return kind == TokenKind::kPunct && text.size() == 1 && text[0] == c; }
  // Names compare without regard to case when they are keywords ("begin" is BEGIN).
  bool IsKeyword(std::string_view keyword) const;
};

struct LexResult {
  std::vector<Token> tokens;  // ends with one kEnd token
  std::string error;          // "file:line: message"; empty on success
};

// `displayName` is how the script is named in messages; `baseDir` is where its includes are found.
LexResult LexScript(std::string_view text, const std::string& displayName, const std::filesystem::path& baseDir);
LexResult LexScriptFile(const std::filesystem::path& script);

}  // namespace tools::rc
