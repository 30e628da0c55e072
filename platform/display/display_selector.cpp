// The display that the host profile names.
#include "platform/display/display_selector.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/fltk/fltk_display.h"
#include "platform/display/script_display.h"
#include "platform/display/tty/tty_display.h"
#include "platform/host/host_profile.h"
#include "platform/user/display_backend.h"

namespace platform::display {
namespace {

// Turns the display setting of the host profile into one installed display, or into status 2 with
// the reason on standard error. InstallDisplayFromProfile picks the case, and its helpers test
// what can be had and hand the result over to user::InstallDisplay. gScript keeps a plain pointer
// to a script display after that hand-over, so that FinishScript at exit and ScriptExitStatus can
// still ask it for its failure; it stays null for the other displays.
ScriptDisplay* gScript = nullptr;

void FinishScript() {
  if (!gScript) return;
  const std::string& failure = gScript->Finish();
  gScript = nullptr;
  if (!failure.empty()) {
    // An exit handler cannot alter the exit status by returning, so a failed script ends the
    // process from here. _Exit need not flush stdio, hence the flush of all output streams before
    // it.
    std::fflush(nullptr);
    std::_Exit(3);
  }
}

// Why the terminal display cannot be had; empty when it can.
std::string WhyNoTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return "standard input and output are not a terminal";
  if (!tty::TerminalUsable()) {
    const char* term = std::getenv("TERM");
    // TERM may be unset, and a null pointer must not be appended to a string; the message then
    // says "(TERM=)".
    return std::string("the terminal (TERM=") + (term ? term : "") + ") is not one the dialogs can be drawn on";
  }
  return {};
}

// The terminal display, when WhyNoTerminal() is empty; 2 when it cannot be opened after all.
int InstallTerminal(const std::string& why) {
  // Nothing is printed on failure, because the caller words the reason: kAuto has to join it to
  // the one for X.
  if (!why.empty()) return 2;
  auto terminal = tty::MakeTtyDisplay();
  if (!terminal) return 2;
  user::InstallDisplay(std::move(terminal));
  return 0;
}

int NoDisplay(const std::string& why) {
  std::fprintf(stderr,
               "uqarn: no display to ask the questions of this update on: %s.\n"
               "uqarn: nothing was unpacked or changed. To run it unattended, each question taking the answer\n"
               "uqarn: that uqarn(1) lists, start it with --unattended or set display = unattended in the host\n"
               "uqarn: profile (uqarn-host(5)).\n",
               why.c_str());
  return 2;
}

int InstallScript(const std::filesystem::path& file) {
  UiScriptResult read = ReadUiScript(file.string());
  if (!read.script) {
    std::fprintf(stderr, "uqarn: %s\n", read.error.c_str());
    return 2;
  }
  if (!read.script->transcript.empty() && std::filesystem::path(read.script->transcript).is_relative()) {
    // A script /t/a.ui that names out.txt gets /t/out.txt; an absolute path stays as it is.
    read.script->transcript = (file.parent_path() / read.script->transcript).string();
  }
  auto script = std::make_unique<ScriptDisplay>(std::move(*read.script));
  // The pointer has to be taken before the move below, which leaves script null.
  gScript = script.get();
  user::InstallDisplay(std::move(script));
  std::atexit(FinishScript);
  return 0;
}

}  // namespace

int ScriptExitStatus() { return gScript && !gScript->Failure().empty() ? 3 : 0; }

int InstallDisplayFromProfile() {
  const host::HostProfile& profile = host::CurrentProfile();
  switch (profile.display) {
    case host::DisplayKind::kScript:
      return InstallScript(profile.displayScript);
    case host::DisplayKind::kUnattended:
      std::fprintf(stderr, "uqarn: running unattended: each question gets its unattended answer, written here\n");
      user::InstallDisplay(user::MakeUnattendedDisplay());
      return 0;
    case host::DisplayKind::kFltk: {
      const std::string why = fltk::WhyNoDisplay();
      if (!why.empty()) return NoDisplay("display = fltk, but " + why);
      user::InstallDisplay(fltk::MakeFltkDisplay());
      return 0;
    }
    case host::DisplayKind::kTty: {
      const std::string why = WhyNoTerminal();
      if (InstallTerminal(why) == 0) return 0;
      // An empty reason means that the checks passed and MakeTtyDisplay() still gave nothing, so
      // the wording is supplied here.
      return NoDisplay("display = tty, but " + (why.empty() ? std::string("the terminal cannot be opened") : why));
    }
    case host::DisplayKind::kAuto: {
      const std::string noX = fltk::WhyNoDisplay();
      if (noX.empty()) {
        user::InstallDisplay(fltk::MakeFltkDisplay());
        return 0;
      }
      const std::string noTerminal = WhyNoTerminal();
      if (InstallTerminal(noTerminal) == 0) return 0;
      return NoDisplay(noX + ", and " + (noTerminal.empty() ? std::string("the terminal cannot be opened") : noTerminal));
    }
  }
  // Each case above returns, so only a value that matches none of them gets here, and it fails
  // without a message.
  return 2;
}

}  // namespace platform::display
