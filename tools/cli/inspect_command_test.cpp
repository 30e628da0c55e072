// `uqarn-tool inspect` on language libraries, real PE files, damaged modules and other files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/test_files.h"
#include "tests/support/tool_test.h"

namespace {

namespace t = tests;

// The library comes from the build tree, so it must be built before these tests run.
const std::string kEnglish = std::string(UQARN_BINARY_DIR) + "/lang/english.ulg";

class InspectCommandTest : public ::tests::ToolTest {};

TEST_F(InspectCommandTest, ShowsALibrarysResourcesAsAScript) {
  auto run = RunTool({"inspect", kEnglish});
  ASSERT_EQ(run.status, 0) << run.err;
  // Every string is looked for on its own, so the test fixes the wording and spacing of these
  // pieces but not their order in the report.
  for (const char* expected : {"// english.ulg: NE library module ENGLISH", "// File version: 1.0.0.0",
                               "//   DIALOG (5)         12036", "STRINGTABLE\nBEGIN\n    1, \"The file '%s' was",
                               "12036 DIALOG 0, 0, 250, 183\n", "    ICON            103, -1, 10, 10, 18, 20\n",
                               "LANGUAGE 0x09, 0x01"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
}

TEST_F(InspectCommandTest, JsonGivesTheSameAndIconsCanBeWrittenOut) {
  auto run = RunTool({"inspect", kEnglish, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["kind"], "ne-module");
  // The same language as the script's LANGUAGE 0x09, 0x01: the sublanguage sits above the low ten
  // bits, so (1 << 10) | 0x09 = 0x0409.
  EXPECT_EQ(report["language"], 0x0409);
  EXPECT_EQ(report["strings"].size(), 10u);
  EXPECT_EQ(report["dialogs"].size(), 5u);
  EXPECT_EQ(report["errors"].size(), 0u);
  EXPECT_EQ(report["version"]["fileVersion"], "1.0.0.0");
  // The indexes count from 0 in the report's order, so adding or moving a dialog or control in the
  // library's source changes what is compared here.
  EXPECT_EQ(report["dialogs"][2]["controls"][2]["styleNames"],
            "WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | "
            "LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT");

  // With --icons the script names real files (in a folder made for them) and compiles back into
  // the same library.
  auto script = RunTool({"inspect", kEnglish, "--icons", (dir_ / "icons").string()});
  ASSERT_EQ(script.status, 0) << script.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "icons" / "103.ico"));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before the next run reads it.
  std::ofstream(dir_ / "english.rc") << script.out;
  auto again = (dir_ / "english.ulg").string();
  auto compiled = RunTool({"lang", (dir_ / "english.rc").string(), "-o", again});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  // Comparing bytes, not reports, also catches a loss that the printed script would not show, such
  // as a changed order or alignment of resources.
  EXPECT_EQ(t::ReadBytes(again), t::ReadBytes(kEnglish));
}

TEST_F(InspectCommandTest, FileVersionOfRealPeFiles) {
  for (const char* dll : t::kZlibDlls) {
    auto run = RunTool({"inspect", dll});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("// File version: 1.2.13.0 (product 1.2.13.0)"), std::string::npos) << run.out;
    auto json = RunTool({"inspect", dll, "--json"});
    auto report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["kind"], "pe-image");
    EXPECT_EQ(report["version"]["fileVersion"], "1.2.13.0");
    // The key is a language and a code page in hex: 0409 is US English and 04E4 is 1252. This
    // string has three parts, while the numeric version above always prints four.
    EXPECT_EQ(report["version"]["strings"]["040904E4"]["FileVersion"], "1.2.13");
  }
}

TEST_F(InspectCommandTest, DamagedAndUnknownFilesAreRefusedClearly) {
  auto bytes = t::ReadBytes(kEnglish);
  // Cutting the end leaves the header whole, so the file is still recognised as an NE module and
  // the failure comes from parsing it, when a resource's range runs past the new end.
  bytes.resize(bytes.size() - 100);
  auto damaged = dir_ / "damaged.ulg";
  t::WriteBytes(damaged, bytes);
  auto run = RunTool({"inspect", damaged.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("damaged.ulg: malformed NE module: resource 16/1 ends past the end of the file"),
            std::string::npos) << run.err;
  // With --json a failure goes to both streams: the object to standard output, which must still
  // parse, and the message to standard error.
  auto json = RunTool({"inspect", damaged.string(), "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(nlohmann::json::parse(json.out)["kind"], "ne-module");

  // A file of no kind it knows: what can be said of it.
  std::ofstream(dir_ / "notes.txt") << "just\ntext\n";
  t::WriteBytes(dir_ / "program", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0});
  // The first byte, 0x00, is a control character and no known signature matches, so the guess is
  // empty and the message goes straight from the size to the bytes.
  t::WriteBytes(dir_ / "data", {0x00, 0x01, 0xFE});
  struct Case {
    const char* name;
    const char* told;
  };
  // In notes.txt, "just\ntext\n" has 10 bytes and two line ends, hence 2 lines. The dump stops
  // after 8 bytes, at the "x" (78) of "text".
  const Case cases[] = {
      {"notes.txt", "10 bytes, text of 2 lines, beginning 6A 75 73 74 0A 74 65 78"},
      {"program", "9 bytes, an ELF program or library with no payload appended (not an update executable)"},
      {"data", "3 bytes, beginning 00 01 FE"},
  };
  for (const Case& c : cases) {
    auto unknown = RunTool({"inspect", (dir_ / c.name).string()});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("uqarn-tool inspect: " + (dir_ / c.name).string() + ": not a kind of file uqarn-tool knows"),
              std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find(c.told), std::string::npos) << unknown.err;
  }
  auto unknownJson = RunTool({"inspect", "--json", (dir_ / "notes.txt").string()});
  EXPECT_EQ(nlohmann::json::parse(unknownJson.out)["size"], 10);
  // A missing path fails before any inspector is tried.
  EXPECT_EQ(RunTool({"inspect", (dir_ / "none").string()}).status, 1);
}

}  // namespace
