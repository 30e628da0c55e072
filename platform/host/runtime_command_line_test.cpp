/*
 * Checks the command-line parser against a table that pairs argument lists with either the exact
 * error text or the options they should yield. One loop parses the rows with /cwd as the current
 * folder, compares the error first, and goes on to the options only where the parser returned
 * some. The files named need not exist, since the parser only joins their paths to the folder.
 */
#include "platform/host/runtime_command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::host {
namespace {

TEST(RuntimeCommandLine, OptionsAndTheirMistakes) {
  // Rows are filled by position, and the fields after `error` default to what an empty command
  // line yields. A row therefore stops at the last field it changes, and a new field belongs at
  // the end, or the existing rows shift.
  struct Case {
    std::vector<const char*> args;
    const char* error;  // "" when the line is good
    std::optional<DisplayKind> display = std::nullopt;
    const char* script = "";
    const char* profile = "";
    bool help = false, version = false;
    const char* update = "";
    std::vector<std::filesystem::path> trustedKeys = {};
    bool noVerify = false;
  };
  // Paths show the joining rule: "a.pub" becomes /cwd/a.pub, while the absolute /k/b.pub replaces
  // /cwd altogether. In {"--", "--help"} the first argument ends the options, so the second is
  // taken as the update /cwd/--help.
  const Case cases[] = {
      {{}, ""},
      {{"--help"}, "", std::nullopt, "", "", true},
      {{"--version"}, "", std::nullopt, "", "", false, true},
      {{"--unattended"}, "", DisplayKind::kUnattended},
      {{"--display=tty"}, "", DisplayKind::kTty},
      {{"--display", "FLTK"}, "", DisplayKind::kFltk},
      {{"--display=unattended", "--unattended"}, "", DisplayKind::kUnattended},  // the same display twice
      {{"--display=script:run.uis"}, "", DisplayKind::kScript, "/cwd/run.uis"},
      {{"--profile", "host.ini", "--unattended"}, "", DisplayKind::kUnattended, "", "/cwd/host.ini"},
      {{"--profile=/etc/h.ini"}, "", std::nullopt, "", "/etc/h.ini"},
      {{"--"}, ""},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--help=yes"}, "--help takes no value"},
      {{"-h"}, "unknown option -h"},
      {{"Update"}, "", std::nullopt, "", "", false, false, "/cwd/Update"},
      {{"--", "--help"}, "", std::nullopt, "", "", false, false, "/cwd/--help"},
      {{"--trusted-key", "a.pub", "--no-verify", "--trusted-key=/k/b.pub", "/dl/Update"}, "", std::nullopt, "", "", false,
       false, "/dl/Update", {"/cwd/a.pub", "/k/b.pub"}, true},
      {{"Update", "Other"}, "unexpected argument \"Other\": one update at a time"},
      {{"--no-verify"}, "--no-verify is for an update named on the command line (uqarn [OPTION]... UPDATE)"},
      {{"--trusted-key", "a.pub"}, "--trusted-key is for an update named on the command line (uqarn [OPTION]... UPDATE)"},
      {{"--trusted-key="}, "--trusted-key needs a file"},
      {{"--display"}, "--display needs a value"},
      {{"--profile="}, "--profile needs a file"},
      {{"--display=auto"}, "--display must be fltk, tty, unattended or script:FILE, not \"auto\""},
      {{"--display=x11"}, "--display must be fltk, tty, unattended or script:FILE, not \"x11\""},
      {{"--display=fltk", "--unattended"}, "--unattended and --display name two displays; give one"},
  };
  for (const Case& c : cases) {
    // The arguments joined again, so that a failure names its row.
    std::string line;
    for (const char* arg : c.args) line += std::string(arg) + " ";
    const RuntimeCommandLine parsed = ParseRuntimeCommandLine(c.args, "/cwd");
    EXPECT_EQ(parsed.error, c.error) << line;
    // Options and an error exclude each other: a row with an error text must come back without
    // options.
    ASSERT_EQ(parsed.options.has_value(), c.error[0] == '\0') << line;
    if (!parsed.options) continue;
    EXPECT_EQ(parsed.options->help, c.help) << line;
    EXPECT_EQ(parsed.options->version, c.version) << line;
    EXPECT_EQ(parsed.options->profile, c.profile) << line;
    EXPECT_EQ(parsed.options->update, c.update) << line;
    EXPECT_EQ(parsed.options->trustedKeys, c.trustedKeys) << line;
    EXPECT_EQ(parsed.options->noVerify, c.noVerify) << line;
    // ASSERT rather than EXPECT, because the lines below dereference the parsed display.
    ASSERT_EQ(parsed.options->display.has_value(), c.display.has_value()) << line;
    if (c.display) {
      EXPECT_EQ(parsed.options->display->kind, *c.display) << line;
      EXPECT_EQ(parsed.options->display->script, c.script) << line;
    }
  }
}

}  // namespace
}  // namespace platform::host
