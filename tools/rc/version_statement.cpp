// VERSIONINFO statements, written in the 16-bit layout.
//
//   1 VERSIONINFO
//   FILEVERSION 1,2,0,5   PRODUCTVERSION 1,2,0,5   FILEFLAGSMASK ...  FILEFLAGS ...
//   FILEOS ...  FILETYPE ...  FILESUBTYPE ...
//   BEGIN
//     BLOCK "StringFileInfo" BEGIN BLOCK "040904E4" BEGIN VALUE "FileVersion", "1.2.0.5" END END
//     BLOCK "VarFileInfo" BEGIN VALUE "Translation", 0x409, 1252 END
//   END
// A text VALUE is stored with its NUL; numbers are 16-bit words, or 32-bit with the L suffix.
#include "tools/rc/encode.h"
#include "tools/rc/script_parser.h"

namespace tools::rc {

using namespace platform::module;

namespace {

// Turns a VERSIONINFO statement into a version resource. ParseVersionInfo gathers the fixed
// numbers that stand before BEGIN, then hands a root node to ParseVersionBlock, which calls itself
// for each nested BLOCK and so builds a tree of nodes. The tree is encoded and added as a resource
// only after the whole statement has parsed. Both methods read the parser's one token stream, so
// each must leave it just past what it has used.
constexpr int kMaxBlockDepth = 6;

}  // namespace

bool ScriptParser::ParseVersionInfo(const ResourceId& name, std::uint16_t flags, const Token& at) {
  FixedFileInfo fixed;
  fixed.fileOS = 0x00010001;  // VOS_DOS_WINDOWS16
  // Fixed statements may come in any order, and a repeated one overwrites the earlier value.
  for (;;) {
    const Token& t = Peek();
    if (t.IsKeyword("FILEVERSION") || t.IsKeyword("PRODUCTVERSION")) {
      Next();
      // Parts left out stay 0: FILEVERSION 3 counts as 3,0,0,0.
      std::uint16_t parts[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        if (i > 0) {
          if (!Peek().IsPunct(',')) break;
          Next();
        }
        const Token& partToken = Peek();
        std::int64_t v;
        if (!ParseExpression(v)) return false;
        if (v < 0 || v > 0xFFFF) return Fail(partToken, "version part " + std::to_string(v) + " is out of range");
        parts[i] = static_cast<std::uint16_t>(v);
      }
      // Two parts share each 32-bit half, the earlier one on top: 1,2,0,5 gives ms 0x00010002 and
      // ls 0x00000005.
      std::uint32_t ms = std::uint32_t{parts[0]} << 16 | parts[1], ls = std::uint32_t{parts[2]} << 16 | parts[3];
      if (t.IsKeyword("FILEVERSION")) {
        fixed.fileVersionMS = ms, fixed.fileVersionLS = ls;
      } else {
        fixed.productVersionMS = ms, fixed.productVersionLS = ls;
      }
      continue;
    }
    std::uint32_t* field = t.IsKeyword("FILEFLAGSMASK") ? &fixed.fileFlagsMask
                           : t.IsKeyword("FILEFLAGS")   ? &fixed.fileFlags
                           : t.IsKeyword("FILEOS")      ? &fixed.fileOS
                           : t.IsKeyword("FILETYPE")    ? &fixed.fileType
                           : t.IsKeyword("FILESUBTYPE") ? &fixed.fileSubtype
                                                        : nullptr;
    // The first token that names no fixed field ends this part unconsumed, so ParseVersionBlock
    // still finds the BEGIN.
    if (field == nullptr) break;
    Next();
    std::int64_t v;
    if (!ParseExpression(v)) return false;
    *field = static_cast<std::uint32_t>(v);
  }

  VersionNode root;
  root.key = "VS_VERSION_INFO";
  root.value = EncodeFixedFileInfo(fixed);
  if (!ParseVersionBlock(root, 0)) return false;
  auto data = EncodeVersionInfo16(root);
  if (!data) return Fail(at, data.error());
  return AddResource(ResourceType::kVersion, name, std::move(data).value(), flags, at);
}

// Parses BEGIN ... END holding BLOCK and VALUE statements into `node`'s children.
bool ScriptParser::ParseVersionBlock(VersionNode& node, int depth) {
  const Token& open = Peek();
  // The statement's own BEGIN is depth 0, so six BLOCKs may nest inside it; a seventh is refused,
  // which bounds the recursion.
  if (depth > kMaxBlockDepth) return Fail(open, "version blocks nest too deeply");
  if (!ExpectBegin("to open the version block")) return false;
  while (!IsEnd(Peek())) {
    const Token& t = Next();
    if (t.kind == TokenKind::kEnd) return Fail(open, "version block has no END");
    VersionNode child;
    if (t.IsKeyword("BLOCK")) {
      if (!ParseString(child.key, "the block's name") || !ParseVersionBlock(child, depth + 1)) return false;
    } else if (t.IsKeyword("VALUE")) {
      if (!ParseString(child.key, "the value's name")) return false;
      // A VALUE without a comma is kept, with an empty value.
      if (Peek().IsPunct(',')) {
        Next();
        if (Peek().kind == TokenKind::kString) {
          std::string text = Next().text;
          child.value.assign(text.begin(), text.end());
          child.value.push_back(0);
        } else {
          for (;;) {
            // Cleared before each expression, so that an L suffix on one number does not widen the
            // next.
            sawLongNumber_ = false;
            std::int64_t v;
            if (!ParseExpression(v)) return false;
            std::uint32_t word = static_cast<std::uint32_t>(v);
            int bytes = sawLongNumber_ ? 4 : 2;
            // Low byte first: 0x409, 1252 is stored as 09 04 E4 04.
            for (int i = 0; i < bytes; ++i) child.value.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
            if (!Peek().IsPunct(',')) break;
            Next();
          }
        }
      }
    } else {
      return Fail(t, "expected BLOCK, VALUE or END in a version block, found '" + t.text + "'");
    }
    node.children.push_back(std::move(child));
  }
  Next();
  return true;
}

}  // namespace tools::rc
