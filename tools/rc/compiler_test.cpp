// The resource compiler, read back through the module reader: what each statement writes, and
// the errors, each naming its line.
#include "tools/rc/compiler.h"

#include <gtest/gtest.h>

#include "platform/module/dialog_template.h"
#include "platform/module/icon.h"
#include "platform/module/string_table.h"
#include "tests/support/test_files.h"
#include "platform/module/version_info.h"

namespace tools::rc {
namespace {

using namespace platform::module;

// Feeds short resource scripts to the compiler and checks either the parsed module or the error
// text. The fixture turns a script into bytes, parses those into an NE module and keeps both, so a
// test looks at what was stored and not at the compiler's internals. Dialog tests go one step
// further and decode the template with resource id 1. Expected values are mostly written out as
// literals, so an error in the compiler's own tables cannot also hide in the expectation. Relative
// icon paths resolve against lang/ under this directory.
const std::filesystem::path kSourceDir = UQARN_SOURCE_DIR;

// Compiles `script` (icons are found in lang/) and parses the result; the module's bytes stay in
// `bytes_` for the lifetime of the fixture.
class CompilerTest : public ::testing::Test {
 protected:
  // The returned reference is to `module_`, which the next call overwrites, so finish with one
  // result before compiling another script. The checks are EXPECT and not ASSERT because ASSERT
  // needs a function returning void; after a failed compile the parser is therefore run on empty
  // bytes and the test goes on with whatever that gives.
  const NeModule& Compile(const std::string& script) {
    auto compiled = CompileScriptText(script, "test.rc", kSourceDir / "lang");
    EXPECT_TRUE(compiled) << compiled.error();
    bytes_ = compiled ? std::move(compiled).value() : std::vector<std::uint8_t>{};
    auto parsed = ParseNeModule(bytes_);
    EXPECT_TRUE(parsed) << parsed.error();
    module_ = parsed ? std::move(parsed).value() : NeModule{};
    return module_;
  }
  // Returns an empty string when the script unexpectedly compiles, so a caller that compares with
  // a non-empty message fails too and both facts are reported.
  std::string CompileError(const std::string& script) {
    auto compiled = CompileScriptText(script, "test.rc", kSourceDir / "lang");
    EXPECT_FALSE(compiled) << script;
    return compiled ? "" : compiled.error();
  }
  // Wraps the control statements in a dialog with id 1. `options` goes between the header and
  // BEGIN, so each option line must end with its own newline. A failed lookup yields an empty
  // template, which is why callers check the item count before indexing.
  DialogTemplate Dialog(const std::string& controls, const std::string& options = "") {
    Compile("1 DIALOG 0, 0, 100, 50\n" + options + "BEGIN\n" + controls + "\nEND\n");
    auto dialog = FindDialogTemplate(module_, 1);
    EXPECT_TRUE(dialog) << dialog.error();
    return dialog ? std::move(dialog).value() : DialogTemplate{};
  }
  std::vector<std::uint8_t> bytes_;
  NeModule module_;
};

// String n lives in block n / 16 + 1: 1 goes to block 1, 17 to block 2 and 33 to block 3. Block 4
// would hold 48 to 63 and must not be written at all. The scripts also vary the syntax: the comma
// after the id may be missing, and braces can replace BEGIN and END.
TEST_F(CompilerTest, StringsGoIntoBlocksOfSixteen) {
  const NeModule& module = Compile(
      "STRINGTABLE\nBEGIN\n  1, \"one\"\n  17 \"seventeen\"\nEND\n"
      "STRINGTABLE DISCARDABLE { 33, \"thirty-three\" }\n");
  EXPECT_EQ(FindString(module, 1), "one");
  EXPECT_EQ(FindString(module, 17), "seventeen");
  EXPECT_EQ(FindString(module, 33), "thirty-three");
  EXPECT_EQ(FindString(module, 2), "");  // absent from a present block
  ASSERT_NE(module.Find(ResourceType::kString, 2), nullptr);
  EXPECT_EQ(module.Find(ResourceType::kString, 4), nullptr);
}

TEST_F(CompilerTest, StringEscapesAndTextEncodings) {
  struct Case {
    const char* literal;  // as written in the script
    std::string stored;   // the Windows-1252 bytes stored
  };
  // In the third case \x41 and \101 both give 'A', then \010 takes its three digits and gives byte
  // 8, leaving '1' as plain text. The expected value is split into pieces because a C++ hex escape
  // would otherwise swallow the '1'. The L prefix changes nothing in what is stored.
  const Case cases[] = {
      {R"("say ""hi""")", "say \"hi\""},
      {R"("a\tb\nc\\d\"e")", "a\tb\nc\\d\"e"},
      {R"("\x41\101\0101")", "AA" "\x08" "1"},  // hex, octal, octal of three digits at most
      {"\"caf\xC3\xA9 \xE2\x82\xAC\"", "caf\xE9 \x80"},  // UTF-8 script: é and the euro sign
      {"L\"wide\"", "wide"},
  };
  for (const Case& c : cases) {
    const NeModule& module = Compile(std::string("STRINGTABLE BEGIN 1, ") + c.literal + " END");
    EXPECT_EQ(FindString(module, 1), c.stored) << c.literal;
  }
  // A script that is not UTF-8 is taken as Windows-1252 as it is.
  const NeModule& module = Compile("STRINGTABLE BEGIN 1, \"caf\xE9\" END");
  // 0xE9 would open a three-byte UTF-8 sequence, but the closing quote cannot continue one, so the
  // whole text fails as UTF-8 and the byte is kept.
  EXPECT_EQ(FindString(module, 1), "caf\xE9");
}

TEST_F(CompilerTest, ControlStatementsWriteTheirClassesAndDefaultStyles) {
  // `kChild` is the part that a control gets without asking. The other values are spelled as
  // numbers, independent of the compiler's constant table.
  constexpr std::uint32_t kChild = kWsChild | kWsVisible, kTab = 0x00010000, kGroup = 0x00020000,
                         kBorder = 0x00800000, kVScroll = 0x00200000;
  struct Case {
    const char* statement;
    ControlClass cls;
    std::uint32_t style;
    const char* text;
  };
  // Styles given in a statement are merged into the defaults, and NOT removes a default bit: an
  // EDITTEXT starts with border and tab stop, so ES_MULTILINE | NOT WS_TABSTOP leaves child,
  // visible, border and 0x4. CONTROL starts from child and visible alone, so NOT WS_VISIBLE leaves
  // only the child bit. CONTROL also takes its style before the coordinates, and its class name
  // may be unquoted and in lower case.
  const Case cases[] = {
      {"LTEXT \"left\", 10, 1, 2, 3, 4", ControlClass::kStatic, kChild | kGroup | 0x0, "left"},
      {"CTEXT \"mid\", 10, 1, 2, 3, 4", ControlClass::kStatic, kChild | kGroup | 0x1, "mid"},
      {"RTEXT \"right\", 10, 1, 2, 3, 4", ControlClass::kStatic, kChild | kGroup | 0x2, "right"},
      {"PUSHBUTTON \"&Go\", 10, 1, 2, 3, 4", ControlClass::kButton, kChild | kTab, "&Go"},
      {"DEFPUSHBUTTON \"OK\", 10, 1, 2, 3, 4", ControlClass::kButton, kChild | kTab | 0x1, "OK"},
      {"EDITTEXT 10, 1, 2, 3, 4", ControlClass::kEdit, kChild | kBorder | kTab, ""},
      {"EDITTEXT 10, 1, 2, 3, 4, ES_MULTILINE | NOT WS_TABSTOP", ControlClass::kEdit, kChild | kBorder | 0x4, ""},
      {"LISTBOX 10, 1, 2, 3, 4", ControlClass::kListBox, kChild | 0x1 | kBorder, ""},
      {"LISTBOX 10, 1, 2, 3, 4, WS_VSCROLL | NOT LBS_NOTIFY", ControlClass::kListBox, kChild | kBorder | kVScroll, ""},
      {"CONTROL \"\", 10, \"Static\", SS_BLACKRECT, 1, 2, 3, 4", ControlClass::kStatic, kChild | 0x4, ""},
      {"CONTROL \"x\", 10, button, 0x1234, 1, 2, 3, 4", ControlClass::kButton, kChild | 0x1234, "x"},
      {"CONTROL \"x\", 10, \"Static\", NOT WS_VISIBLE, 1, 2, 3, 4", ControlClass::kStatic, kWsChild, "x"},
  };
  for (const Case& c : cases) {
    DialogTemplate dialog = Dialog(c.statement);
    // ASSERT ends the whole test here, since `items[0]` below would be out of bounds for an empty
    // dialog.
    ASSERT_EQ(dialog.items.size(), 1u) << c.statement;
    const DialogItem& item = dialog.items[0];
    EXPECT_EQ(item.controlClass, c.cls) << c.statement;
    EXPECT_EQ(item.style, c.style) << c.statement << std::hex << " got 0x" << item.style;
    EXPECT_EQ(item.text, c.text) << c.statement;
    // Each statement uses id 10 and the rectangle 1, 2, 3, 4, so checking the id with the first
    // and last numbers shows up arguments that have shifted by one place.
    EXPECT_EQ(item.id, 10);
    EXPECT_EQ(item.x, 1);
    EXPECT_EQ(item.cy, 4);
  }
}

// Covers the forms where a number can stand in for text and where arguments are computed. Id -1 is
// stored in 16 bits and reads back as 0xFFFF. The last statement's id is (1000 + 2) | 1 = 1002 | 1
// = 1003, because 1002 is even, and its x stays negative.
TEST_F(CompilerTest, IconControlsNamedClassesIdsAndExpressions) {
  DialogTemplate dialog = Dialog(
      "ICON 103, -1, 10, 10, 18, 20\n"
      "ICON \"APPICON\", IDC_STATIC, 1, 2\n"
      "CONTROL 7, 2, \"MyWidget\", WS_TABSTOP, 1, 2, 3, 4\n"
      "LTEXT \"sum\", (1000 + 2) | 1, -3, 2 * 0 + 4 - 1, 3, 4\n");
  // `Dialog` reports problems with EXPECT, so the test has to stop here itself before it reads
  // items that may not exist.
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(dialog.items.size(), 4u);
  EXPECT_EQ(dialog.items[0].textOrdinal, 103);
  EXPECT_EQ(dialog.items[0].id, 0xFFFF);
  EXPECT_EQ(dialog.items[0].style, kWsChild | kWsVisible | 0x3);
  EXPECT_EQ(dialog.items[0].cx, 18);
  EXPECT_EQ(dialog.items[1].text, "APPICON");
  // An ICON without a size gets width 0.
  EXPECT_EQ(dialog.items[1].cx, 0);
  EXPECT_EQ(dialog.items[2].controlClass, ControlClass::kNamed);
  EXPECT_EQ(dialog.items[2].className, "MyWidget");
  EXPECT_EQ(dialog.items[2].textOrdinal, 7);
  EXPECT_EQ(dialog.items[3].id, 1003);
  EXPECT_EQ(dialog.items[3].x, -3);
}

// The expected style is more than the STYLE line asks for: CAPTION adds the caption bit and FONT
// adds the set-font bit. BASE is a macro that expands to a parenthesised expression, so it can be
// combined with further flags.
TEST_F(CompilerTest, DialogStyleCaptionFontAndDefines) {
  Compile(
      "#define IDD_MAIN 105\n#define BASE (WS_POPUP | WS_SYSMENU)\n"
      "IDD_MAIN DIALOG DISCARDABLE 1, 2, 300, 200\nSTYLE BASE | DS_MODALFRAME\nCAPTION \"Main\"\n"
      "FONT 8, \"MS Sans Serif\"\nBEGIN\nEND\n"
      "Other DIALOG 0, 0, 10, 10\nBEGIN\nEND\n");
  auto main = FindDialogTemplate(module_, 105);
  ASSERT_TRUE(main) << main.error();
  EXPECT_EQ(main->style, kWsPopup | kWsSysMenu | kDsModalFrame | kWsCaption | kDsSetFont);
  EXPECT_EQ(main->caption, "Main");
  EXPECT_EQ(main->font->faceName, "MS Sans Serif");
  EXPECT_EQ(main->x, 1);
  // Without STYLE: a popup with a border and a system menu; an undefined name is a resource name.
  auto other = FindDialogTemplate(module_, ResourceId::Named("OTHER"));
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->style, kWsPopup | 0x00800000 | kWsSysMenu);
  EXPECT_FALSE(other->font);
}

// Follows the link from group to image: the group entry holds the id of a separate icon resource,
// and its size field must equal the length in the resource table.
TEST_F(CompilerTest, IconsAreStoredAsGroupsWithConsistentSizes) {
  const NeModule& quoted = Compile("103 ICON \"icons/search.ico\"\n1 ICON \"icons/language.ico\"\n");
  const ResourceEntry* group = quoted.Find(ResourceType::kGroupIcon, 103);
  ASSERT_NE(group, nullptr);
  auto parsed = ParseIconGroup(quoted.Data(*group));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->entries.size(), 1u);
  const IconDirEntry& entry = parsed->entries[0];
  EXPECT_EQ(entry.width, 32);
  EXPECT_EQ(entry.bitCount, 4);
  const ResourceEntry* image = quoted.Find(ResourceType::kIcon, entry.id);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(entry.bytesInRes, image->length);  // the group agrees with the resource table
  auto icon = FindIcon(quoted, 103);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 32);
  // Two icons in one module must keep separate image ids; if they shared one, both groups would
  // show the same pixels.
  EXPECT_NE(FindIcon(quoted, 1)->pixels, icon->pixels);
}

TEST_F(CompilerTest, LanguageAndVersionResources) {
  const NeModule& module = Compile(
      "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
      "1 VERSIONINFO\nFILEVERSION 2, 5, 0, 17\nPRODUCTVERSION 2, 5\nFILEOS VOS_DOS_WINDOWS16\nFILETYPE VFT_DLL\n"
      "BEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040704E4\"\n  BEGIN\n"
      "   VALUE \"FileVersion\", \"2.5.0.17\"\n  END\n END\n"
      " BLOCK \"VarFileInfo\" BEGIN VALUE \"Translation\", 0x407, 1252, 0x10000L END\nEND\n");
  // The code is the primary language plus the sublanguage shifted left by 10: 0x07 + (1 << 10) =
  // 0x0407, stored low byte first.
  const ResourceEntry* language = module.Find(ResourceType::kLanguage, 1);
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(module.Data(*language)[0], 0x07);
  EXPECT_EQ(module.Data(*language)[1], 0x04);

  base::Bytes version = module.Data(*module.Find(ResourceType::kVersion, 1));
  auto fixed = VerQueryFixedFileInfo(version);
  ASSERT_TRUE(fixed);
  // Version parts are packed in pairs, the first in the high word: 2, 5, 0, 17 gives 0x00020005
  // and 0x00000011. PRODUCTVERSION names two parts only, and the missing ones count as zero.
  EXPECT_EQ(fixed->fileVersionMS, 0x00020005u);
  EXPECT_EQ(fixed->fileVersionLS, 0x00000011u);
  EXPECT_EQ(fixed->productVersionMS, 0x00020005u);
  EXPECT_EQ(fixed->productVersionLS, 0u);
  EXPECT_EQ(fixed->fileOS, 0x00010001u);
  EXPECT_EQ(fixed->fileType, 2u);
  // The block name is the language and the code page in hex: 0407 is German and 04E4 is 1252, the
  // same pair that Translation holds.
  auto text = VerQueryValue(version, "\\StringFileInfo\\040704E4\\FileVersion");
  ASSERT_TRUE(text);
  // The stored value includes its terminating zero: eight characters plus one. The explicit length
  // 9 keeps that zero in the expected string, which would otherwise end before it.
  EXPECT_EQ(std::string(text->begin(), text->end()), std::string("2.5.0.17\0", 9));
  auto translation = VerQueryValue(version, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation);
  EXPECT_EQ(std::vector<std::uint8_t>(translation->begin(), translation->end()),
            (std::vector<std::uint8_t>{0x07, 0x04, 0xE4, 0x04, 0x00, 0x00, 0x01, 0x00}));  // words, then a long
}

TEST_F(CompilerTest, IncludedHeadersDefineIds) {
  auto folder = tests::TestFolder("rc-include");
  {
    std::ofstream header(folder / "ids.h");
    header << "// ids\n#define IDS_TITLE 7\n#include <windows.h>\n#pragma once\n";
    std::ofstream script(folder / "main.rc");
    script << "#include \"ids.h\"\nSTRINGTABLE BEGIN IDS_TITLE, \"title\" END\n";
  }
  // The inner scope above has closed both streams by now, so their contents are flushed to disk
  // before the compiler reads them.
  auto compiled = CompileScriptFile(folder / "main.rc");
  ASSERT_TRUE(compiled) << compiled.error();
  auto module = ParseNeModule(*compiled);
  ASSERT_TRUE(module);
  EXPECT_EQ(FindString(*module, 7), "title");
  EXPECT_EQ(module->moduleName, "MAIN");
  std::filesystem::remove_all(folder);
}

TEST_F(CompilerTest, ErrorsNameTheLine) {
  struct Case {
    std::string script;
    std::string error;  // the start of the message
  };
  const Case cases[] = {
      {"STRINGTABLE\nBEGIN\n  1, \"a\"\n  1, \"b\"\nEND\n", "test.rc:4: string 1 is already defined at line 3"},
      {"STRINGTABLE BEGIN\n 1, \"" + std::string(256, 'x') + "\"\nEND", "test.rc:2: string 1 has 256 characters"},
      {"STRINGTABLE BEGIN\n1 \"a\"\n", "test.rc:1: STRINGTABLE has no END"},
      {"\n\n1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\" 1, 0, 0, 1, 1\nEND", "test.rc:5: expected ','"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n  GROUPBOX \"a\", 1, 0, 0, 1, 1\nEND",
       "test.rc:3: control statement GROUPBOX is not supported"},
      {"1 DIALOG 0, 0, 1, 1\nSTYLE WS_BOGUS\nBEGIN\nEND", "test.rc:2: unknown name 'WS_BOGUS'"},
      {"1 DIALOG 0, 0, 40000, 1\nBEGIN\nEND", "test.rc:1: width 40000 is out of range"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n1 DIALOG 0, 0, 1, 1\nBEGIN\nEND",
       "test.rc:4: resource 1 is already defined at line 1"},
      {"1 MENU\nBEGIN\nEND", "test.rc:1: resource type MENU is not supported"},
      {"1 ICON \"icons/none.ico\"", "test.rc:1: cannot read icon file icons/none.ico"},
      {"1 ICON \"english.rc\"", "test.rc:1: english.rc: not an icon file"},
      {"LANGUAGE 9, 1\nLANGUAGE 7, 1", "test.rc:2: a language library holds one language"},
      {"STRINGTABLE BEGIN\n1, \"\xE4\xB8\xAD\"\nEND", "test.rc:2: character U+4E2D cannot be stored"},
      {"STRINGTABLE BEGIN\n1, \"open\nEND", "test.rc:2: string is not closed"},
      {"/* a\ncomment", "test.rc:1: comment is not closed"},
      {"#if 1\n#endif", "test.rc:1: directive #if is not supported"},
      {"\n#include \"missing.h\"", "test.rc:2: cannot read included file missing.h"},
      {"#define A B\n#define B A\nSTRINGTABLE BEGIN A, \"x\" END", "test.rc:3: macro"},
      {"#define F(x) x", "test.rc:1: macros with parameters are not supported"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n", "test.rc:1: DIALOG has no END"},
      {"1 VERSIONINFO\nFILEVERSION 1, 70000\nBEGIN END", "test.rc:2: version part 70000 is out of range"},
      {"STRINGTABLE BEGIN 1, \"a\" END $", "test.rc:1: unexpected character '$'"},
  };
  for (const Case& c : cases) {
    std::string error = CompileError(c.script);
    // Only the start is compared, so a message may go on after the expected text. A message
    // shorter than expected is compared whole and fails.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << "script:\n" << c.script;
  }
}

}  // namespace
}  // namespace tools::rc
