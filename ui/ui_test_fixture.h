// What the tests of the user interface share: a simulated machine, the English language library
// loaded as the driver loads it, and a UI script played by the script backend.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/display/script_display.h"
#include "platform/module/module_registry.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "shell/language_texts.h"
#include "tests/support/test_machine.h"
#include "tools/rc/compiler.h"
#include "ui/patch_progress.h"
#include "ui/progress_window.h"
#include "ui/search_window.h"

namespace ui {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramResources();
    language_ = platform::module::LoadLibrary(UQARN_BINARY_DIR "/lang/english.ulg");
    ASSERT_TRUE(language_.IsModule()) << platform::module::LastLoadError();
    shell::Language().module = language_;
    SetClock(1000);
  }

  void TearDown() override {
    DestroyProgressWindow();
    DestroySearchWindow();
    platform::user::ResetWindows();
    platform::user::ClearMessageQueue();
    platform::user::InstallDisplay(nullptr);
    ResetProgressPump();
    shell::Language().module = {};
    platform::module::FreeLibrary(language_);
  }

  // The executable's own strings, as the runtime has them built in: string 3 is the title.
  static void RegisterProgramResources(std::string_view title = "Updater QARN", bool forget = true) {
    static std::vector<std::vector<std::uint8_t>> kept;  // registered bytes must outlive the registry
    auto module = tools::rc::CompileScriptText("STRINGTABLE\nBEGIN\n 3, \"" + std::string(title) + "\"\nEND\n",
                                               "program.rc", ".");
    ASSERT_TRUE(module) << module.error();
    kept.push_back(std::move(module.value()));
    ASSERT_TRUE(platform::module::Modules().RegisterProgramInstance(kept.back()).IsModule());
    if (forget) shell::ForgetAppTitle();
  }

  // Plays `script`; the test checks Failure() or calls Finish() at its end.
  platform::display::ScriptDisplay& Play(std::string_view script) {
    auto parsed = platform::display::ParseUiScript(script, "test");
    EXPECT_TRUE(parsed.script) << parsed.error;
    auto display = std::make_unique<platform::display::ScriptDisplay>(std::move(*parsed.script));
    platform::display::ScriptDisplay& ref = *display;
    platform::user::InstallDisplay(std::move(display));
    return ref;
  }

  // The tick count stands still at `ms` until set again.
  void SetClock(std::uint32_t ms) {
    machine_.Profile().clock = platform::host::VirtualClock{ms, 0};
    machine_.Apply();
  }

  tests::TestMachine machine_;
  platform::module::ModuleHandle language_;
};

}  // namespace ui
