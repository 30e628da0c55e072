// The display that the host profile names.
#include "platform/display/display_selector.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/display/fltk/fltk_display.h"
#include "platform/display/script_display.h"
#include "platform/display/tty/tty_display.h"
#include "platform/host/host_profile.h"
#include "platform/user/display_backend.h"

namespace platform::display {
namespace {

ScriptDisplay* gScript = nullptr;

void FinishScript() {
  if (!gScript) return;
  const std::string& failure = gScript->Finish();
  gScript = nullptr;
  if (!failure.empty()) {
    std::fflush(nullptr);
    std::_Exit(3);
  }
}

}  // namespace

int ScriptExitStatus() { return gScript && !gScript->Failure().empty() ? 3 : 0; }

void InstallDisplayFromProfile() {
  const host::HostProfile& profile = host::CurrentProfile();
  switch (profile.display) {
    case host::DisplayKind::kScript: {
      UiScriptResult read = ReadUiScript(profile.displayScript.string());
      if (!read.script) {
        std::fprintf(stderr, "uqarn: %s\n", read.error.c_str());
        std::exit(2);
      }
      if (!read.script->transcript.empty() && std::filesystem::path(read.script->transcript).is_relative()) {
        read.script->transcript = (profile.displayScript.parent_path() / read.script->transcript).string();
      }
      auto script = std::make_unique<ScriptDisplay>(std::move(*read.script));
      gScript = script.get();
      user::InstallDisplay(std::move(script));
      std::atexit(FinishScript);
      return;
    }
    case host::DisplayKind::kFltk:
      if (fltk::DisplayReachable()) {
        user::InstallDisplay(fltk::MakeFltkDisplay());
      } else {
        std::fprintf(stderr, "uqarn: no X display can be reached; running unattended\n");
        user::InstallDisplay(nullptr);
      }
      return;
    case host::DisplayKind::kTty:
      if (auto terminal = tty::TerminalUsable() ? tty::MakeTtyDisplay() : nullptr) {
        user::InstallDisplay(std::move(terminal));
      } else {
        std::fprintf(stderr, "uqarn: standard input and output are not a terminal that can be drawn on; running unattended\n");
        user::InstallDisplay(nullptr);
      }
      return;
    case host::DisplayKind::kAuto:
      if (std::getenv("DISPLAY") && fltk::DisplayReachable()) {
        user::InstallDisplay(fltk::MakeFltkDisplay());
      } else {
        user::InstallDisplay(nullptr);
      }
      return;
  }
}

}  // namespace platform::display
