// The parser of resource scripts: a cursor over the lexer's tokens, expressions and style
// expressions, and the statements, which compile straight into resources.
//
// Internal to the compiler; the statements are split by kind over compiler.cpp (top level, string
// tables, icons, language), dialog_statement.cpp and version_statement.cpp. Every parse function
// returns false after recording the first error, which then ends the compilation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/module/dialog_template.h"
#include "platform/module/ne_module.h"
#include "tools/rc/encode.h"
#include "tools/rc/ne_writer.h"
#include "tools/rc/script_lexer.h"

namespace tools::rc {

class ScriptParser {
 public:
  ScriptParser(std::vector<Token> tokens, std::filesystem::path baseDir)
      : tokens_(std::move(tokens)), baseDir_(std::move(baseDir)) {}

  // Parses the whole script into `resources_`.
  bool ParseScript();

  const std::string& error() const { return error_; }
  std::vector<NeResource>& resources() { return resources_; }

 private:
  // Tokens.
  const Token& Peek(std::size_t ahead = 0) const;
  const Token& Next();
  bool AtEnd() const { return Peek().kind == TokenKind::kEnd; }
  bool Fail(const Token& at, const std::string& message);
  bool Expect(char punct, const char* what);
  bool ExpectComma(const char* what) { return Expect(',', what); }
  bool SkipComma();  // an optional comma
  bool IsBegin(const Token& t) const { return t.IsKeyword("BEGIN") || t.IsPunct('{'); }
  bool IsEnd(const Token& t) const { return t.IsKeyword("END") || t.IsPunct('}'); }
  bool ExpectBegin(const char* what);

  // Expressions: numbers, built-in names, ( ), unary - ~ +, binary * / + - & | (in rising order).
  bool ParseExpression(std::int64_t& value);
  bool ParseOr(std::int64_t& value);
  bool ParseAnd(std::int64_t& value);
  bool ParseSum(std::int64_t& value);
  bool ParseProduct(std::int64_t& value);
  bool ParseUnary(std::int64_t& value);
  // A style: terms joined by |, each optionally NOT; NOT clears its bits from `style`, which holds
  // the statement's defaults on entry.
  bool ParseStyle(std::uint32_t& style);
  bool ParseInt16(std::int16_t& value, const char* what);
  // A control or string id: 0..65535, or -1 for none.
  bool ParseId(std::uint16_t& value, const char* what);
  bool ParseString(std::string& text, const char* what);
  bool ParseResourceName(platform::module::ResourceId& id);
  bool StartsExpression(const Token& t) const;
  // MOVEABLE, PURE, DISCARDABLE, ... after a resource type keyword.
  void ParseMemoryFlags(std::uint16_t& flags);

  // Statements.
  bool ParseStringTable();
  bool ParseLanguage();
  bool ParseIcon(const platform::module::ResourceId& name, std::uint16_t flags, const Token& at);
  bool ParseDialog(const platform::module::ResourceId& name, std::uint16_t flags, const Token& at);
  bool ParseControl(std::vector<platform::module::DialogItem>& items);
  bool ParseVersionInfo(const platform::module::ResourceId& name, std::uint16_t flags, const Token& at);
  bool ParseVersionBlock(VersionNode& node, int depth);
  bool AddResource(platform::module::ResourceId type, platform::module::ResourceId name, std::vector<std::uint8_t> data,
                   std::uint16_t flags, const Token& at);
  bool FinishStringTables();

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::filesystem::path baseDir_;
  std::string error_;
  bool sawLongNumber_ = false;  // an expression held a number with the L suffix (VALUE uses 32 bits)

  std::vector<NeResource> resources_;
  std::vector<SourceLocation> resourceWhere_;  // parallel to resources_, for duplicate messages
  struct StringEntry {
    std::string text;
    SourceLocation where;
    std::uint16_t flags;
  };
  std::map<std::uint16_t, StringEntry> strings_;
  std::optional<std::size_t> stringTablesAt_;  // where in resources_ the string blocks go
  std::optional<std::uint16_t> language_;
  std::uint16_t nextIconId_ = 1;
};

}  // namespace tools::rc
