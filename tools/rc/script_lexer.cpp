// Tokenising and preprocessing resource scripts. See script_lexer.h for what is supported.
#include "tools/rc/script_lexer.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/dosfs/ansi.h"

namespace tools::rc {

// Only the token's own letters are upper-cased, so the keyword must be passed in capitals: "begin"
// matches "BEGIN", while the keyword "begin" would match nothing. A quoted string with the same
// letters fails the kind test.
bool Token::IsKeyword(std::string_view keyword) const {
  if (kind != TokenKind::kName || text.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes from 0x80 up from reaching std::toupper as negative values, for which
    // its behaviour is undefined.
    if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
  }
  return true;
}

namespace {

// The script itself is depth 0. Files at depths 0 to 15 may include another and an #include at
// depth 16 fails, which ends a file that includes itself.
constexpr int kMaxIncludeDepth = 16;
// Bounds the recursion of Emit: names at depths 0 to 31 expand, and a macro name met at depth 32
// is an error.
constexpr int kMaxExpansionDepth = 32;

// Binary mode keeps carriage returns and all other bytes as stored; the lexer skips '\r' as blank.
// An empty file yields an empty string and true, and false means that the file could not be
// opened.
bool ReadFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

// Run takes one file line by line. A directive goes to Directive; other text goes through LexRange
// into a temporary list and then through Emit, which expands macros into the output. Each included
// file gets its own Lexer with its own position, name and encoding, but shares defines_ and the
// output list, so a macro defined in an included file stays in force after the #include.
class Lexer {
 public:
  explicit Lexer(std::map<std::string, std::vector<Token>>& defines) : defines_(defines) {}

  // Appends the tokens of one file to `out`; false with `error_` set on failure.
  bool Run(std::string_view text, const std::string& name, const std::filesystem::path& baseDir, int depth,
           std::vector<Token>& out);
  const std::string& error() const { return error_; }

 private:
  // Returns false so that callers can write "return Fail(...)". The prefix is this lexer's own
  // name_, so an error inside an included file names that file.
  bool Fail(int line, const std::string& message) {
    error_ = name_ + ":" + std::to_string(line) + ": " + message;
    return false;
  }
  bool Directive(std::string_view lineText, int line, std::vector<Token>& out);
  // Lexes tokens from text_[pos_] up to `stop` (exclusive) into `out`, without expanding macros.
  bool LexRange(std::size_t stop, std::vector<Token>& out);
  // Expects pos_ on the opening quote and leaves it just past the closing one.
  bool LexString(std::vector<Token>& out);
  bool Emit(Token token, std::vector<Token>& out, int depth);

  std::map<std::string, std::vector<Token>>& defines_;
  // A view, not a copy: the text behind it must outlive the lexing. Tokens own their strings and
  // may outlive both.
  std::string_view text_;
  std::string name_;
  std::filesystem::path baseDir_;
  // Decided once per file by Run and read by LexString, which converts strings only when it is
  // set.
  bool utf8_ = false;
  int includeDepth_ = 0;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::string error_;
};

bool Lexer::Run(std::string_view text, const std::string& name, const std::filesystem::path& baseDir, int depth,
                std::vector<Token>& out) {
  // The byte-order mark has to go before lexing, because LexRange would reject its first byte as
  // an unexpected character.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  text_ = text;
  name_ = name;
  baseDir_ = baseDir;
  utf8_ = platform::dosfs::IsValidUtf8(text);
  includeDepth_ = depth;
  pos_ = 0;
  line_ = 1;
  // Line by line: a line whose first non-blank character is '#' is a directive.
  while (pos_ < text_.size()) {
    std::size_t lineEnd = text_.find('\n', pos_);
    if (lineEnd == std::string_view::npos) lineEnd = text_.size();
    // On a blank line the search stops at the '\n' itself, which equals lineEnd, so a '#' on a
    // later line is not mistaken for one on this line.
    std::size_t first = text_.find_first_not_of(" \t\r", pos_);
    if (first < lineEnd && text_[first] == '#') {
      std::string_view lineText = text_.substr(first + 1, lineEnd - first - 1);
      int line = line_;
      // The position stays on the '\n' rather than past it. The next pass lets LexRange consume it
      // and count it in line_; skipping it here would leave later line numbers one too low.
      pos_ = lineEnd;
      if (!Directive(lineText, line, out)) return false;
      continue;
    }
    // Lex to the end of the line, or further when a comment or string runs on.
    std::vector<Token> raw;
    if (!LexRange(lineEnd, raw)) return false;
    for (Token& token : raw) {
      if (!Emit(std::move(token), out, 0)) return false;
    }
  }
  return true;
}

// Macro bodies are stored unexpanded and expanded here at each use, so a body may name a macro
// that is defined after it. With A defined as B + 1 and B as 2, the name A yields 2 + 1, without
// added parentheses. A macro with an empty body makes its name vanish.
bool Lexer::Emit(Token token, std::vector<Token>& out, int depth) {
  if (token.kind == TokenKind::kName) {
    auto it = defines_.find(token.text);
    if (it != defines_.end()) {
      if (depth >= kMaxExpansionDepth) return Fail(token.where.line, "macro " + token.text + " expands into itself");
      // Each token is copied because the stored body must stay intact for the next use.
      for (Token body : it->second) {
        body.where = token.where;  // errors point at the use, not at the #define
        if (!Emit(std::move(body), out, depth + 1)) return false;
      }
      return true;
    }
  }
  out.push_back(std::move(token));
  return true;
}

bool Lexer::LexRange(std::size_t stop, std::vector<Token>& out) {
  // The second condition lets the loop take the '\n' that sits exactly at stop, so that line_
  // advances. A last line or a macro body without a newline simply ends at stop.
  while (pos_ < stop || (pos_ < text_.size() && text_[pos_] == '\n')) {
    char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
      return true;  // a line ends here; the caller decides about the next one
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
      continue;
    }
    if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      continue;
    }
    if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      int startLine = line_;
      std::size_t end = text_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) return Fail(startLine, "comment is not closed");
      // Newlines inside the comment are skipped by the jump below and must be counted here to keep
      // later line numbers right.
      for (std::size_t i = pos_; i < end; ++i) line_ += text_[i] == '\n';
      pos_ = end + 2;
      // A comment that spans lines moves the end of this line on.
      stop = std::max(stop, std::min(text_.find('\n', pos_), text_.size()));
      continue;
    }
    Token token;
    token.where = {name_, line_};
    // This test comes before the one for names, since the L of L"text" would otherwise become a
    // name token. The prefix is dropped and the string is read like an unprefixed one.
    if (c == '"' || ((c == 'L' || c == 'l') && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"')) {
      if (c != '"') ++pos_;
      if (!LexString(out)) return false;
      stop = std::max(stop, std::min(text_.find('\n', pos_), text_.size()));
      continue;
    }
    // Numbers carry no sign; '-' becomes a punctuation token of its own. A leading 0 without x
    // does not mean octal: 010 is read as 10.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t start = pos_;
      int base = 10;
      if (c == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
        base = 16;
        pos_ += 2;
      }
      std::uint64_t value = 0;
      std::size_t digits = 0;
      while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
        char d = text_[pos_];
        int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10;
        // A letter after decimal digits stops the loop here, and the check after the suffixes then
        // reports something like 12a as malformed.
        if (v >= base) break;
        value = value * base + v;
        // Checked after every digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and the 64-bit arithmetic cannot overflow. 0xFFFFFFFF passes and 4294967296 fails.
        if (value > 0xFFFFFFFFull)
          return Fail(line_,
                      "number " + std::string(text_.substr(start, pos_ + 1 - start)) + " does not fit in 32 bits");
        ++pos_;
        ++digits;
      }
      if (digits == 0) return Fail(line_, "hexadecimal number without digits");
      while (pos_ < text_.size() &&
             (text_[pos_] == 'L' || text_[pos_] == 'l' || text_[pos_] == 'U' || text_[pos_] == 'u'))
        ++pos_;
      if (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        return Fail(line_, "malformed number " + std::string(text_.substr(start, pos_ + 1 - start)));
      token.kind = TokenKind::kNumber;
      token.number = static_cast<std::int64_t>(value);
      // The text keeps the prefix and suffix, as in "0x10L", so a later reader can still see an L
      // that the numeric value does not show.
      token.text = std::string(text_.substr(start, pos_ - start));
      out.push_back(std::move(token));
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t start = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        ++pos_;
      token.kind = TokenKind::kName;
      token.text = std::string(text_.substr(start, pos_ - start));
      out.push_back(std::move(token));
      continue;
    }
    static constexpr std::string_view kPunct = ",|(){}+-~&*/";
    if (kPunct.find(c) != std::string_view::npos) {
      token.kind = TokenKind::kPunct;
      token.text = std::string(1, c);
      ++pos_;
      out.push_back(std::move(token));
      continue;
    }
    char shown[16];
    // A printable character is shown in quotes and another one as its code, for example byte 0x07,
    // so that control bytes do not end up in the message.
    std::snprintf(shown, sizeof shown, std::isprint(static_cast<unsigned char>(c)) ? "'%c'" : "byte 0x%02X",
                  std::isprint(static_cast<unsigned char>(c)) ? c : static_cast<unsigned char>(c));
    return Fail(line_, std::string("unexpected character ") + shown);
  }
  return true;
}

bool Lexer::LexString(std::vector<Token>& out) {
  Token token;
  token.kind = TokenKind::kString;
  token.where = {name_, line_};
  ++pos_;  // the opening quote
  std::string raw;
  for (;;) {
    // A string must close on the line where it starts; a raw newline is an error, reported at the
    // opening quote.
    if (pos_ >= text_.size() || text_[pos_] == '\n') return Fail(token.where.line, "string is not closed");
    char c = text_[pos_++];
    if (c == '"') {
      // A quote directly after the closing one continues the string, so "a""b" is the single text
      // a"b and not two strings.
      if (pos_ < text_.size() && text_[pos_] == '"') {  // "" is a quote
        raw.push_back('"');
        ++pos_;
        continue;
      }
      break;
    }
    if (c != '\\') {
      raw.push_back(c);
      continue;
    }
    if (pos_ >= text_.size()) return Fail(token.where.line, "string is not closed");
    char e = text_[pos_++];
    switch (e) {
      case 'n': raw.push_back('\n'); break;
      case 't': raw.push_back('\t'); break;
      case 'r': raw.push_back('\r'); break;
      case 'a': raw.push_back('\a'); break;
      case '\\': raw.push_back('\\'); break;
      case '"': raw.push_back('"'); break;
      case 'x': {
        int value = 0, digits = 0;
        // At most two digits are taken, so \x41BC gives the character A followed by the letters
        // BC.
        while (digits < 2 && pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
          char d = text_[pos_++];
          value = value * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10);
          ++digits;
        }
        if (digits == 0) return Fail(line_, "\\x without hexadecimal digits");
        raw.push_back(static_cast<char>(value));
        break;
      }
      default:
        // Up to three octal digits: \101 gives 1, then 8, then 65, which is A. \0 stores a zero
        // byte inside the text, and \400 is 256 and is refused.
        if (e >= '0' && e <= '7') {
          int value = e - '0', digits = 1;
          while (digits < 3 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7') {
            value = value * 8 + (text_[pos_++] - '0');
            ++digits;
          }
          if (value > 0xFF) return Fail(line_, "octal escape above \\377");
          raw.push_back(static_cast<char>(value));
          break;
        }
        return Fail(line_, std::string("unknown escape \\") + e);
    }
  }
  if (utf8_) {
    char32_t bad = 0;
    auto converted = platform::dosfs::Utf8ToAnsi(raw, &bad);
    if (!converted) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad));
      return Fail(token.where.line, std::string("character ") + code + " cannot be stored in 8-bit Windows-1252 text");
    }
    raw = std::move(*converted);
  }
  token.text = std::move(raw);
  out.push_back(std::move(token));
  return true;
}

bool Lexer::Directive(std::string_view lineText, int line, std::vector<Token>& out) {
  std::size_t at = lineText.find_first_not_of(" \t");
  // Without a blank after the word, end is npos: substr then takes the remainder as the word, and
  // rest becomes empty.
  std::size_t end = at == std::string_view::npos ? lineText.size() : lineText.find_first_of(" \t\r", at);
  std::string_view word = at == std::string_view::npos ? std::string_view() : lineText.substr(at, end - at);
  std::string_view rest = end >= lineText.size() ? std::string_view() : lineText.substr(end);
  auto trim = [](std::string_view s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return std::string_view();
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
  };
  rest = trim(rest);
  if (word == "pragma") return true;
  if (word == "define" || word == "undef") {
    std::size_t nameEnd = 0;
    while (nameEnd < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[nameEnd])) || rest[nameEnd] == '_'))
      ++nameEnd;
    std::string name(rest.substr(0, nameEnd));
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
      // Appended, not "#" + std::string(...): GCC 12 warns falsely of overlapping copies (-Wrestrict).
      return Fail(line, std::string("#").append(word) + " without a name");
    if (word == "undef") {
      // Erasing a name that is not defined does nothing, so #undef of an unknown macro succeeds.
      defines_.erase(name);
      return true;
    }
    // Only a parenthesis that touches the name marks parameters; in "#define A (1 + 2)" the blank
    // makes it part of the body.
    if (nameEnd < rest.size() && rest[nameEnd] == '(') return Fail(line, "macros with parameters are not supported");
    // Lex the body with the ordinary rules, from a copy of the line.
    std::string body(rest.substr(nameEnd));
    // A second lexer leaves this one's position in the file untouched. It needs the same name,
    // encoding and line so that its errors and strings come out as they would in the file itself.
    Lexer bodyLexer(defines_);
    std::vector<Token> tokens;
    bodyLexer.text_ = body;
    bodyLexer.name_ = name_;
    bodyLexer.utf8_ = utf8_;
    bodyLexer.line_ = line;
    if (!bodyLexer.LexRange(body.size(), tokens)) {
      // Copied as it is, because the message already carries its file and line.
      error_ = bodyLexer.error_;
      return false;
    }
    // Defining a name again replaces its body without an error, and later uses see the new one.
    defines_[name] = std::move(tokens);
    return true;
  }
  if (word == "include") {
    if (rest.size() >= 2 && rest.front() == '<') return true;
    if (rest.size() < 2 || rest.front() != '"' || rest.find('"', 1) == std::string_view::npos)
      return Fail(line, "#include needs a \"file\"");
    // For "ids.h" the closing quote is at index 6, so five characters are taken from index 1. What
    // follows the quote is ignored.
    std::string file(rest.substr(1, rest.find('"', 1) - 1));
    if (includeDepth_ >= kMaxIncludeDepth) return Fail(line, "#include nests too deeply");
    std::filesystem::path path = baseDir_ / file;
    std::string contents;
    if (!ReadFile(path, contents)) return Fail(line, "cannot read included file " + file);
    Lexer included(defines_);
    // The included file's tokens go straight into the same list at this point, without a kEnd
    // token of their own.
    if (!included.Run(contents, file, path.parent_path(), includeDepth_ + 1, out)) {
      error_ = included.error_;
      return false;
    }
    return true;
  }
  if (word.empty()) return Fail(line, "empty directive");
  return Fail(line, "directive #" + std::string(word) + " is not supported");
}

}  // namespace

LexResult LexScript(std::string_view text, const std::string& displayName, const std::filesystem::path& baseDir) {
  std::map<std::string, std::vector<Token>> defines;
  Lexer lexer(defines);
  LexResult result;
  if (!lexer.Run(text, displayName, baseDir, 0, result.tokens)) {
    // Tokens gathered before the error are dropped, so a failed result has an empty list without
    // even a kEnd token.
    result.tokens.clear();
    result.error = lexer.error();
    return result;
  }
  // A default Token has kind kEnd, so only its location needs filling in.
  Token end;
  end.where = {displayName, result.tokens.empty() ? 1 : result.tokens.back().where.line};
  result.tokens.push_back(std::move(end));
  return result;
}

LexResult LexScriptFile(const std::filesystem::path& script) {
  std::string text;
  if (!ReadFile(script, text)) return LexResult{{}, script.string() + ": cannot read the script"};
  // Messages show the bare file name, while includes are looked up in the script's folder.
  return LexScript(text, script.filename().string(), script.parent_path());
}

}  // namespace tools::rc
