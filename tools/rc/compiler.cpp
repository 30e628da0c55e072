// The resource compiler's entry points, its expression parser, and the top-level statements:
// string tables, icons and the language statement. Dialogs and version resources are parsed in
// dialog_statement.cpp and version_statement.cpp.
#include "tools/rc/compiler.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/module/string_table.h"
#include "tools/rc/constants.h"
#include "tools/rc/encode.h"
#include "tools/rc/ico_file.h"
#include "tools/rc/script_parser.h"

namespace tools::rc {

using platform::module::ResourceId;
using platform::module::ResourceType;

// ---- Tokens ---------------------------------------------------------------------------------------

const Token& ScriptParser::Peek(std::size_t ahead) const {
  // Looking past the end gives the end token again, so callers can look ahead without checking how
  // many tokens remain.
  std::size_t at = std::min(pos_ + ahead, tokens_.size() - 1);  // the last token is always kEnd
  return tokens_[at];
}

// Stays on the end token once it is reached. The reference points into the token list, not at the
// cursor, so callers may go on using it after further calls.
const Token& ScriptParser::Next() {
  const Token& t = Peek();
  if (pos_ + 1 < tokens_.size()) ++pos_;
  return t;
}

// Keeps only the first error, so a caller that fails because of an inner failure does not hide the
// cause. The result is false in every case, which lets callers write "return Fail(...)".
bool ScriptParser::Fail(const Token& at, const std::string& message) {
  if (error_.empty()) error_ = at.where.ToString() + ": " + message;
  return false;
}

namespace {

std::string Describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::kEnd: return "the end of the script";
    case TokenKind::kString: return "a string";
    case TokenKind::kNumber: return "'" + t.text + "'";
    case TokenKind::kName:
    case TokenKind::kPunct: break;
  }
  return "'" + t.text + "'";
}

}  // namespace

// On failure the token is left unread, and the message describes it.
bool ScriptParser::Expect(char punct, const char* what) {
  if (Peek().IsPunct(punct)) {
    Next();
    return true;
  }
  return Fail(Peek(), std::string("expected '") + punct + "' " + what + ", found " + Describe(Peek()));
}

// The comma is optional here; the constant true lets the call stand in a chain of && conditions.
bool ScriptParser::SkipComma() {
  if (Peek().IsPunct(',')) Next();
  return true;
}

bool ScriptParser::ExpectBegin(const char* what) {
  if (IsBegin(Peek())) {
    Next();
    return true;
  }
  return Fail(Peek(), std::string("expected BEGIN ") + what + ", found " + Describe(Peek()));
}

// ---- Expressions ----------------------------------------------------------------------------------

bool ScriptParser::StartsExpression(const Token& t) const {
  // A name starts an expression only when it is a known constant. ParseResourceName relies on this
  // to tell a numeric id from a resource's name.
  return t.kind == TokenKind::kNumber || t.IsPunct('(') || t.IsPunct('-') || t.IsPunct('~') || t.IsPunct('+') ||
         (t.kind == TokenKind::kName && LookupConstant(t.text));
}

// Each level below calls the one that binds tighter: | is loosest, then &, then + and -, then *
// and /, then the signs. So 1 | 2 + 4 * 2 is 1 | 10, which is 11.
bool ScriptParser::ParseExpression(std::int64_t& value) { return ParseOr(value); }

bool ScriptParser::ParseOr(std::int64_t& value) {
  if (!ParseAnd(value)) return false;
  while (Peek().IsPunct('|')) {
    Next();
    std::int64_t rhs;
    if (!ParseAnd(rhs)) return false;
    value |= rhs;
  }
  return true;
}

bool ScriptParser::ParseAnd(std::int64_t& value) {
  if (!ParseSum(value)) return false;
  while (Peek().IsPunct('&')) {
    Next();
    std::int64_t rhs;
    if (!ParseSum(rhs)) return false;
    value &= rhs;
  }
  return true;
}

bool ScriptParser::ParseSum(std::int64_t& value) {
  if (!ParseProduct(value)) return false;
  // Looping instead of recursing on the right groups from the left: 10 - 3 - 2 is 5, not 9.
  while (Peek().IsPunct('+') || Peek().IsPunct('-')) {
    bool minus = Next().IsPunct('-');
    std::int64_t rhs;
    if (!ParseProduct(rhs)) return false;
    value = minus ? value - rhs : value + rhs;
  }
  return true;
}

bool ScriptParser::ParseProduct(std::int64_t& value) {
  if (!ParseUnary(value)) return false;
  while (Peek().IsPunct('*') || Peek().IsPunct('/')) {
    const Token& op = Next();
    std::int64_t rhs;
    if (!ParseUnary(rhs)) return false;
    // Tested before the division below and reported at the operator. The division itself drops the
    // fraction: 7 / 2 is 3.
    if (op.IsPunct('/') && rhs == 0) return Fail(op, "division by zero");
    value = op.IsPunct('*') ? value * rhs : value / rhs;
  }
  return true;
}

// Takes one operand with its signs. A sign calls this method again rather than the whole
// expression, so it covers only the operand after it: -2 + 5 is 3.
bool ScriptParser::ParseUnary(std::int64_t& value) {
  const Token& t = Next();
  if (t.IsPunct('-') || t.IsPunct('~') || t.IsPunct('+')) {
    if (!ParseUnary(value)) return false;
    if (t.IsPunct('-')) value = -value;
    // Cut to 32 bits, so ~0 is 0xFFFFFFFF and not -1. The range checks of ParseInt16 and ParseId
    // therefore refuse it.
    if (t.IsPunct('~')) value = ~value & 0xFFFFFFFF;
    return true;
  }
  if (t.IsPunct('(')) {
    if (!ParseExpression(value)) return false;
    return Expect(')', "to close the parenthesis");
  }
  if (t.kind == TokenKind::kNumber) {
    char last = t.text.back();
    // Notes that a number was written with the suffix L, which the value alone does not show. The
    // expression methods only set this flag and do not clear it.
    if (last == 'L' || last == 'l') sawLongNumber_ = true;
    value = t.number;
    return true;
  }
  if (t.kind == TokenKind::kName) {
    if (auto constant = LookupConstant(t.text)) {
      value = *constant;
      return true;
    }
    return Fail(t, "unknown name '" + t.text + "' (define it with #define)");
  }
  return Fail(t, "expected a number, found " + Describe(t));
}

// Changes the style passed in, term by term from the left: a plain term sets its bits, and one
// after NOT clears them. From 0x50000000, "NOT 0x10000000 | 2" gives 0x40000002.
bool ScriptParser::ParseStyle(std::uint32_t& style) {
  for (;;) {
    bool negate = false;
    if (Peek().IsKeyword("NOT")) {
      Next();
      negate = true;
    }
    std::int64_t term;
    // Reads a sum and not a full expression, because that would take the | and the next term, and
    // a NOT in front of that term would not be seen.
    if (!ParseSum(term)) return false;
    std::uint32_t bits = static_cast<std::uint32_t>(term);
    style = negate ? style & ~bits : style | bits;
    if (!Peek().IsPunct('|')) return true;
    Next();
  }
}

bool ScriptParser::ParseInt16(std::int16_t& value, const char* what) {
  // Noted before parsing, so that a range error points at the start of the expression and not past
  // it.
  const Token& at = Peek();
  std::int64_t v;
  if (!ParseExpression(v)) return false;
  if (v < -32768 || v > 32767) return Fail(at, std::string(what) + " " + std::to_string(v) + " is out of range");
  value = static_cast<std::int16_t>(v);
  return true;
}

bool ScriptParser::ParseId(std::uint16_t& value, const char* what) {
  const Token& at = Peek();
  std::int64_t v;
  if (!ParseExpression(v)) return false;
  // -1 is let through and becomes 0xFFFF below, the same value as 65535. A caller that must tell
  // the two apart has to look at the token, as ParseStringTable does.
  if (v < -1 || v > 0xFFFF) return Fail(at, std::string(what) + " " + std::to_string(v) + " is out of range");
  value = static_cast<std::uint16_t>(v);
  return true;
}

bool ScriptParser::ParseString(std::string& text, const char* what) {
  const Token& t = Next();
  if (t.kind != TokenKind::kString)
    return Fail(t, std::string("expected ") + what + " in quotes, found " + Describe(t));
  text = t.text;
  return true;
}

// Accepts a number or a name. A name defined as a constant counts as its number, because
// expressions are tried first.
bool ScriptParser::ParseResourceName(ResourceId& id) {
  const Token& t = Peek();
  if (StartsExpression(t)) {
    std::int64_t v;
    if (!ParseExpression(v)) return false;
    if (v < 0 || v > 0x7FFF) return Fail(t, "resource id " + std::to_string(v) + " is out of range (0 to 32767)");
    id = ResourceId(static_cast<std::uint16_t>(v));
    return true;
  }
  if (t.kind == TokenKind::kName || t.kind == TokenKind::kString) {
    Next();
    if (t.text.empty() || t.text.size() > 255) return Fail(t, "a resource name must have 1 to 255 characters");
    id = ResourceId::Named(t.text);
    return true;
  }
  return Fail(t, "expected a resource statement, found " + Describe(t));
}

// Starts from the flags passed in and applies the keywords in order, so the later of two that
// conflict wins. The first token that is no such keyword is left for the caller.
void ScriptParser::ParseMemoryFlags(std::uint16_t& flags) {
  using namespace platform::module;
  for (;;) {
    const Token& t = Peek();
    if (t.IsKeyword("MOVEABLE")) {
      flags |= kResourceMoveable;
    } else if (t.IsKeyword("FIXED")) {
      flags &= ~(kResourceMoveable | kResourceDiscardable);  // what cannot move cannot be discarded
    } else if (t.IsKeyword("PURE")) {
      flags |= kResourcePure;
    } else if (t.IsKeyword("IMPURE")) {
      flags &= ~kResourcePure;
    } else if (t.IsKeyword("PRELOAD")) {
      flags |= kResourcePreload;
    } else if (t.IsKeyword("LOADONCALL")) {
      flags &= ~kResourcePreload;
    } else if (t.IsKeyword("DISCARDABLE")) {
      // The counterpart of FIXED: discarding needs a block that can move, so "FIXED DISCARDABLE"
      // ends up as both moveable and discardable.
      flags |= kResourceDiscardable | kResourceMoveable;
    } else {
      return;
    }
    Next();
  }
}

// ---- Statements -----------------------------------------------------------------------------------

namespace {

using namespace platform::module;

// The memory flags a resource gets when the script names none.
constexpr std::uint16_t kDefaultFlags = kResourceMoveable | kResourcePure | kResourceDiscardable;
// Given to the images of an icon whatever the ICON statement says; the flags written there go to
// the icon group.
constexpr std::uint16_t kIconImageFlags = kResourceMoveable | kResourceDiscardable;
// For the language resource, and the starting point for VERSIONINFO: not discardable unless the
// script asks for it.
constexpr std::uint16_t kDataFlags = kResourceMoveable | kResourcePure;

}  // namespace

// Refuses a second resource with the same type and name. resources_ and resourceWhere_ run in
// step, entry i of one belonging to entry i of the other, so whatever adds to one must add to the
// other at the same place.
bool ScriptParser::AddResource(ResourceId type, ResourceId name, std::vector<std::uint8_t> data, std::uint16_t flags,
                               const Token& at) {
  for (std::size_t i = 0; i < resources_.size(); ++i) {
    if (resources_[i].type.Matches(type) && resources_[i].name.Matches(name)) {
      return Fail(at, "resource " + name.ToString() + " is already defined at line " +
                          std::to_string(resourceWhere_[i].line) + " of " + resourceWhere_[i].file);
    }
  }
  resources_.push_back(NeResource{std::move(type), std::move(name), std::move(data), flags});
  resourceWhere_.push_back(at.where);
  return true;
}

// STRINGTABLE and LANGUAGE have no name in front, so they are tested before ParseResourceName,
// which would take them for names. Strings are only gathered during the loop and become resources
// at its end, because several tables can fill one block.
bool ScriptParser::ParseScript() {
  while (!AtEnd()) {
    const Token& start = Peek();
    if (start.IsKeyword("STRINGTABLE")) {
      if (!ParseStringTable()) return false;
      continue;
    }
    if (start.IsKeyword("LANGUAGE")) {
      if (!ParseLanguage()) return false;
      continue;
    }
    ResourceId name(0);
    if (!ParseResourceName(name)) return false;
    const Token& type = Next();
    std::uint16_t flags = kDefaultFlags;
    if (type.IsKeyword("DIALOG")) {
      ParseMemoryFlags(flags);
      if (!ParseDialog(name, flags, start)) return false;
    } else if (type.IsKeyword("ICON")) {
      ParseMemoryFlags(flags);
      if (!ParseIcon(name, flags, start)) return false;
    } else if (type.IsKeyword("VERSIONINFO")) {
      flags = kDataFlags;
      ParseMemoryFlags(flags);
      if (!ParseVersionInfo(name, flags, start)) return false;
    } else if (type.kind == TokenKind::kName &&
               (type.IsKeyword("DIALOGEX") || type.IsKeyword("MENU") || type.IsKeyword("MENUEX") ||
                type.IsKeyword("BITMAP") || type.IsKeyword("CURSOR") || type.IsKeyword("ACCELERATORS") ||
                type.IsKeyword("RCDATA") || type.IsKeyword("FONT") || type.IsKeyword("MESSAGETABLE"))) {
      // These types are named so that a valid but unsupported statement gets a clearer message
      // than a misspelt one.
      return Fail(type, "resource type " + type.text + " is not supported in language libraries");
    } else {
      return Fail(type, "expected DIALOG, ICON or VERSIONINFO after the resource name, found " + Describe(type));
    }
  }
  return FinishStringTables();
}

bool ScriptParser::ParseLanguage() {
  const Token& at = Next();
  std::int64_t primary, sub;
  if (!ParseExpression(primary) || !ExpectComma("between the language and the sublanguage") || !ParseExpression(sub))
    return false;
  if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F)
    return Fail(at, "language " + std::to_string(primary) + ", " + std::to_string(sub) + " is out of range");
  // The sublanguage takes the upper 6 bits and the language the lower 10, hence the limits above:
  // 9, 1 gives 1 << 10 | 9, which is 0x0409.
  std::uint16_t code = static_cast<std::uint16_t>(sub << 10 | primary);
  // Repeating the same language is allowed and adds no second resource.
  if (language_) {
    if (*language_ != code) return Fail(at, "a language library holds one language; LANGUAGE was already given");
    return true;
  }
  language_ = code;
  std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
  return AddResource(ResourceType::kLanguage, ResourceId(1), std::move(data), kDataFlags, at);
}

bool ScriptParser::ParseStringTable() {
  const Token& at = Next();
  std::uint16_t flags = kDefaultFlags;
  ParseMemoryFlags(flags);
  if (Peek().IsKeyword("LANGUAGE") && !ParseLanguage()) return false;
  if (!ExpectBegin("to open the STRINGTABLE")) return false;
  // Marks where the first table stands among the resources. Read after the optional LANGUAGE,
  // whose resource therefore comes before the strings.
  if (!stringTablesAt_) stringTablesAt_ = resources_.size();
  while (!IsEnd(Peek())) {
    // Tested in the loop, so that a missing END is reported at the STRINGTABLE and not at the end
    // of the script.
    if (AtEnd()) return Fail(at, "STRINGTABLE has no END");
    const Token& idToken = Peek();
    std::uint16_t id;
    if (!ParseId(id, "string id")) return false;
    // ParseId has turned -1 into 0xFFFF. The minus sign tells it from a written 65535, which is
    // allowed.
    if (id == 0xFFFF && idToken.IsPunct('-')) return Fail(idToken, "string id -1 is out of range");
    SkipComma();
    std::string text;
    if (!ParseString(text, "the string's text")) return false;
    if (text.size() > 255)
      return Fail(idToken, "string " + std::to_string(id) + " has " + std::to_string(text.size()) +
                               " characters; at most 255 fit");
    // Strings of all tables share this collection, so a repeat in another table is found too.
    // emplace keeps the earlier entry, whose place goes into the message.
    auto [it, added] = strings_.emplace(id, StringEntry{std::move(text), idToken.where, flags});
    if (!added)
      return Fail(idToken, "string " + std::to_string(id) + " is already defined at line " +
                               std::to_string(it->second.where.line) + " of " + it->second.where.file);
  }
  Next();
  return true;
}

// Turns the gathered strings into blocks of 16, the unit in which string resources are stored. The
// grouping needs the ids of one block to lie next to each other in strings_.
bool ScriptParser::FinishStringTables() {
  if (!stringTablesAt_) return true;
  std::vector<NeResource> blocks;
  std::vector<SourceLocation> where;
  for (auto it = strings_.begin(); it != strings_.end();) {
    std::uint16_t block = StringBlockNumber(it->first);
    StringBlock texts;
    // The block's first string lends its memory flags and its place in the script to the whole
    // block, even when the others come from a table with different flags.
    const StringEntry& first = it->second;
    // The remainder is the slot in the block: id 35 goes to slot 3.
    for (; it != strings_.end() && StringBlockNumber(it->first) == block; ++it) texts[it->first % 16] = it->second.text;
    auto data = EncodeStringBlock(texts);
    if (!data) {
      // Fail takes a token, so an empty one is made to carry the location.
      Token at;
      at.where = first.where;
      return Fail(at, data.error());
    }
    blocks.push_back(NeResource{ResourceType::kString, ResourceId(block), std::move(data).value(), first.flags});
    where.push_back(first.where);
  }
  // The blocks go where the first table stood, not at the end, so AddResource, which only appends,
  // is not used. Both lists get the same insertion to stay in step.
  auto at = static_cast<std::ptrdiff_t>(*stringTablesAt_);
  resources_.insert(resources_.begin() + at, std::make_move_iterator(blocks.begin()),
                    std::make_move_iterator(blocks.end()));
  resourceWhere_.insert(resourceWhere_.begin() + at, where.begin(), where.end());
  return true;
}

bool ScriptParser::ParseIcon(const ResourceId& name, std::uint16_t flags, const Token& at) {
  const Token& fileToken = Peek();
  std::string file;
  if (!ParseString(file, "the icon's file name")) return false;
  // A relative name counts from the base directory; an absolute one replaces it.
  std::filesystem::path path = baseDir_ / file;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fileToken, "cannot read icon file " + file);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string bytes = buffer.str();
  auto images = ParseIcoFile(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!images) return Fail(fileToken, file + ": " + images.error());

  IconGroup group;
  for (IcoImage& image : *images) {
    // Image ids count on across all icons of the script, so no two images share one. The last id
    // given out is 0x7FFE.
    if (nextIconId_ == 0x7FFF) return Fail(fileToken, "too many icon images");
    std::uint16_t id = nextIconId_++;
    // Pad the image to whole alignment units and record the padded size in the group, so that the
    // group and the resource table agree on every image's size.
    image.data.resize(PaddedSize(static_cast<std::uint32_t>(image.data.size()), kDefaultAlignShift), 0);
    IconDirEntry entry = image.entry;
    entry.id = id;
    // Read after the padding and before the data is moved into AddResource below, which leaves the
    // image's data unspecified.
    entry.bytesInRes = static_cast<std::uint32_t>(image.data.size());
    group.entries.push_back(entry);
    if (!AddResource(ResourceType::kIcon, ResourceId(id), std::move(image.data), kIconImageFlags, fileToken))
      return false;
  }
  // The group takes the name from the script and refers to its images by the ids given above.
  return AddResource(ResourceType::kGroupIcon, name, EncodeIconGroup(group), flags, at);
}

// ---- Entry points ---------------------------------------------------------------------------------

namespace {

// Common path of both entry points. Lexer and parser errors are passed on as they are, and only an
// error of the module writer gets the script's name put in front.
base::Result<std::vector<std::uint8_t>> Compile(LexResult lexed, const std::string& displayName,
                                                            const std::filesystem::path& baseDir,
                                                            const CompileOptions& options) {
  if (!lexed.error.empty()) return base::Error{lexed.error};
  ScriptParser parser(std::move(lexed.tokens), baseDir);
  if (!parser.ParseScript()) return base::Error{parser.error()};
  NeModuleSpec spec;
  spec.moduleName = options.moduleName;
  if (spec.moduleName.empty()) {
    // Without a name in the options the module is called after the script: "german.rc" gives
    // GERMAN, with the description "GERMAN resources".
    spec.moduleName = std::filesystem::path(displayName).stem().string();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a char above 0x7F can have.
    for (char& c : spec.moduleName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  spec.description = options.description.empty() ? spec.moduleName + " resources" : options.description;
  spec.resources = std::move(parser.resources());
  auto module = WriteNeModule(spec);
  if (!module) return base::Error{displayName + ": " + module.error()};
  return module;
}

}  // namespace

// Icon files are looked for beside the script, and only its file name, without the directory,
// serves as the display name.
base::Result<std::vector<std::uint8_t>> CompileScriptFile(const std::filesystem::path& script,
                                                                      const CompileOptions& options) {
  return Compile(LexScriptFile(script), script.filename().string(), script.parent_path(), options);
}

// For a script held in memory: the display name stands in for the file name in messages and in the
// default module name.
base::Result<std::vector<std::uint8_t>> CompileScriptText(std::string_view text,
                                                                      const std::string& displayName,
                                                                      const std::filesystem::path& baseDir,
                                                                      const CompileOptions& options) {
  return Compile(LexScript(text, displayName, baseDir), displayName, baseDir, options);
}

}  // namespace tools::rc
