// `uqarn-tool lang`, run as the vendor runs it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/tool_test.h"

namespace {

// Runs the built tool on small scripts in the test's folder and checks status, messages and files.
// A good script is compiled and read back through inspect, so the first test depends on both
// commands; the second covers a syntax error and an absent script.
class LangCommandTest : public ::tests::ToolTest {};

TEST_F(LangCommandTest, CompilesAScriptIntoAModuleNamedAfterItsFile) {
  Write("german.rc",
        "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\nSTRINGTABLE\nBEGIN\n  2, \"Die Aktualisierung ist "
        "fehlgeschlagen.\"\nEND\n");
  auto output = (dir_ / "german.ulg").string();
  auto run = RunTool({"lang", (dir_ / "german.rc").string(), "-o", output});
  ASSERT_EQ(run.status, 0) << run.err;
  auto inspect = RunTool({"inspect", output, "--json"});
  ASSERT_EQ(inspect.status, 0) << inspect.err;
  auto report = nlohmann::json::parse(inspect.out);
  EXPECT_EQ(report["moduleName"], "GERMAN");
  // 0x0407 joins the primary language 0x07 (German) with sublanguage 1 shifted left by ten bits:
  // 0x0400 + 0x07.
  EXPECT_EQ(report["language"], 0x0407);
  ASSERT_EQ(report["strings"].size(), 1u);
  EXPECT_EQ(report["strings"][0]["id"], 2);
  EXPECT_EQ(report["strings"][0]["text"], "Die Aktualisierung ist fehlgeschlagen.");
}

TEST_F(LangCommandTest, AnErrorNamesTheLineAndWritesNothing) {
  Write("bad.rc", "STRINGTABLE\nBEGIN\n  1 \"ok\"\n  2, missing quotes\nEND\n");
  auto output = dir_ / "bad.ulg";
  auto run = RunTool({"lang", (dir_ / "bad.rc").string(), "-o", output.string()});
  EXPECT_EQ(run.status, 1);
  // The faulty entry is on the script's fourth line. Finding the text at position 0 proves that
  // the message starts with it.
  EXPECT_EQ(run.err.rfind("uqarn-tool lang: bad.rc:4: ", 0), 0u) << run.err;
  EXPECT_FALSE(std::filesystem::exists(output));
  auto missing = RunTool({"lang", (dir_ / "none.rc").string(), "-o", output.string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.rc: cannot be read: No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
