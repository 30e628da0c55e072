// The select-file dialog on a real X display (an Xvfb of our own) through the fltk backend, with
// candidates found by a search, their icons and the location tree: its pixels are checked where
// the selected entry's highlight and icons must be, and the screenshot goes to the build's
// screenshots folder (docs/screenshots/select-file.png is a copy).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/fltk/fltk_display.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/support/run_program.h"
#include "tests/support/xvfb_display.h"
#include "tests/update_e2e/update_machine.h"
#include "ui/select_file_dialog.h"
#include "update/candidate_search.h"
#include "update/file/candidate_list.h"

namespace tests::update_e2e {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

using ::tests::Runnable;
using ::tests::Screenshot;

// A pixel of the screenshot as the colour value the system reports.
gdi::COLORREF Colour(const ScreenImage& shot, int x, int y) {
  const unsigned rgb = shot.Pixel(x, y);
  return gdi::RGB(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}

// The fltk backend, which at the dialog's first wait for input lets the toolkit draw, takes the
// screenshot and then cancels the dialog.
class ShootingDisplay final : public user::DisplayBackend {
 public:
  ShootingDisplay(std::unique_ptr<user::DisplayBackend> inner, std::filesystem::path png)
      : inner_(std::move(inner)), png_(std::move(png)) {}
  std::string_view Name() const override { return inner_->Name(); }
  gdi::SIZE ScreenSize() const override { return inner_->ScreenSize(); }
  gdi::FontMetrics& Metrics() override { return inner_->Metrics(); }
  int ShowMessageBox(const user::MessageBoxRequest& r) override { return inner_->ShowMessageBox(r); }
  user::FileDialogAnswer ShowFileDialog(const user::FileDialogRequest& r) override { return inner_->ShowFileDialog(r); }
  void WindowCreated(user::HWND w) override { inner_->WindowCreated(w); }
  void WindowChanged(user::HWND w, user::WindowChange what) override { inner_->WindowChanged(w, what); }
  void WindowDestroyed(user::HWND w) override { inner_->WindowDestroyed(w); }
  void Drawn(user::HWND w, const gdi::DrawOp& op) override { inner_->Drawn(w, op); }
  void Flush() override { inner_->Flush(); }
  void CursorChanged(user::CursorKind shape) override { inner_->CursorChanged(shape); }
  void Poll() override { inner_->Poll(); }
  void WaitForInput(user::HWND modal) override {
    if (shot_.width == 0) {
      for (int i = 0; i < 15; ++i) {
        inner_->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      dialog_ = modal;
      gdi::RECT client;
      user::GetClientRect(modal, client);
      user::POINT origin{0, 0};
      user::ClientToScreen(modal, origin);
      frame_ = gdi::OffsetRect(client, origin.x, origin.y);
      // Where the lists' first items lie in the dialog's client area.
      for (const int id : {ui::kCandidateListId, ui::kLocationListId}) {
        const user::HWND list = user::GetDlgItem(modal, id);
        gdi::RECT item;
        user::ListBoxGetItemRect(list, 0, item);
        user::POINT at{item.left, item.top};
        user::ClientToScreen(list, at);
        firstItems_.push_back({at.x - frame_.left, at.y - frame_.top});
      }
      shot_ = Screenshot(frame_, png_);
    }
    user::PostMessage(modal, user::WM_COMMAND, user::IDCANCEL, 0);
  }

  const ScreenImage& shot() const { return shot_; }
  const std::vector<user::POINT>& firstItems() const { return firstItems_; }

 private:
  std::unique_ptr<user::DisplayBackend> inner_;
  std::filesystem::path png_;
  ScreenImage shot_;
  user::HWND dialog_ = user::kNoWindow;
  gdi::RECT frame_;
  std::vector<user::POINT> firstItems_;
};

TEST(SelectFileScreenshot, CandidatesWithTheirIconsAndTheLocationTree) {
  if (!Runnable("Xvfb") || !Runnable("import") || !Runnable("convert")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  ASSERT_TRUE(XvfbDisplay::Ensure());
  UpdateMachine m;
  const std::string old = OldContent(20000);
  for (const char* path : {"APPS/EDITOR.EXE", "PROGRA~1/EDITOR/EDIT.EXE", "PROGRA~1/EDITOR/BACKUP/EDIT.EXE"}) {
    m.Machine().Write(path, old);
  }
  update::SettingsBlock settings = PlainSettings(1, 0);
  settings.useOpenDialog = 0;
  settings.searchDisks = 1;
  settings.promptText = "Select the copy of Editor 2.0 that you want to update to version 2.1.";
  m.MakeUpdate({{"EDIT.EXE", old}}, {"EDIT.EXE", NewContent(old)}, settings);

  platform::display::fltk::FltkOptions options;
  options.nativeFileChooser = false;
  const std::filesystem::path shots = std::filesystem::path(UQARN_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  auto display = std::make_unique<ShootingDisplay>(platform::display::fltk::MakeFltkDisplay(options),
                                                   shots / "select-file.png");
  ShootingDisplay& shooter = *display;
  user::InstallDisplay(std::move(display));  // the first client: the server lives while it does
  ASSERT_TRUE(platform::display::fltk::DisplayReachable());

  update::CandidateList candidates;
  char chosen[260] = {};
  const ui::CandidateSearch search = [](update::CandidateList& list, user::HWND owner) {
    update::SearchForCandidates(UpdateMachine::kUpdatePath, list, owner);
  };
  EXPECT_EQ(ui::SelectFileDialog(user::kNoWindow, chosen, settings.promptText, candidates, search), 2);
  EXPECT_EQ(candidates.Count(), 3u);
  const ScreenImage& shot = shooter.shot();
  ASSERT_GT(shot.width, 0);
  ASSERT_EQ(shooter.firstItems().size(), 2u);
  // The selected candidate's highlight starts 20 pixels into its item; its icon, 1 pixel in, is
  // not the list's background.
  const user::POINT candidate = shooter.firstItems()[0];
  EXPECT_EQ(Colour(shot, candidate.x + 21, candidate.y + 8), gdi::GetSysColor(gdi::COLOR_HIGHLIGHT));
  int iconPixels = 0;
  for (int y = 1; y < 16; ++y) {
    for (int x = 1; x < 17; ++x) iconPixels += Colour(shot, candidate.x + x, candidate.y + y) != gdi::GetSysColor(gdi::COLOR_WINDOW);
  }
  EXPECT_GT(iconPixels, 20);
  // The location tree's drive icon.
  const user::POINT location = shooter.firstItems()[1];
  iconPixels = 0;
  for (int y = 1; y < 16; ++y) {
    for (int x = 1; x < 17; ++x) iconPixels += Colour(shot, location.x + x, location.y + y) != gdi::GetSysColor(gdi::COLOR_WINDOW);
  }
  EXPECT_GT(iconPixels, 20);
}

}  // namespace
}  // namespace tests::update_e2e
