// The select-file dialog on its own: how the prompt changes its size, how the two lists draw their
// entries and icons, and what its commands do. A probe display looks at the dialog when it first
// waits for input and then acts as the test says.
#include "ui/select_file_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/module/module_registry.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/display_backend.h"
#include "platform/user/icons.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "tests/update_e2e/update_machine.h"
#include "update/candidate_search.h"

namespace tests::update_e2e {
namespace {

namespace user = platform::user;
namespace gdi = platform::gdi;

struct DrawnOp {
  int id;  // the control's id, 0 for the dialog
  gdi::DrawOp op;
};

// Sees the dialog at its first wait for input, then runs the test's actions, one per wait; when
// they are done it cancels. Open dialogs are answered with `pick`.
class Probe final : public user::DisplayBackend {
 public:
  std::string_view Name() const override { return "probe"; }
  int ShowMessageBox(const user::MessageBoxRequest& request) override { return user::DefaultButtonOf(request.style); }
  user::FileDialogAnswer ShowFileDialog(const user::FileDialogRequest& request) override {
    opened.push_back(request.title);
    user::FileDialogAnswer answer;
    if (!pick.empty()) {
      answer.kind = user::FileDialogAnswer::Kind::kDosPath;
      answer.path = pick;
    }
    return answer;
  }
  void WindowCreated(user::HWND window) override {
    const user::Window* w = user::FindWindow(window);
    if (w && w->windowClass == user::WindowClass::kDialog && w->id == 109) searchOwner = w->parent;
  }
  void Drawn(user::HWND window, const gdi::DrawOp& op) override {
    const user::Window* w = user::FindWindow(window);
    draws.push_back({w && w->windowClass != user::WindowClass::kDialog ? w->id : 0, op});
  }
  void WaitForInput(user::HWND modal) override {
    if (!seen) {
      seen = true;
      dialog = modal;
      rects[0] = user::FindWindow(modal)->rect;
      for (const int id : {901, 1015, 1016, 1, 2, 1002}) rects[id] = user::FindWindow(user::GetDlgItem(modal, id))->rect;
      updateEnabled = user::IsWindowEnabled(user::GetDlgItem(modal, user::IDOK));
      // The display's measure of a letter in the prompt's own context.
      const user::HWND prompt = user::GetDlgItem(modal, 901);
      const gdi::HDC dc = user::GetDC(prompt);
      gdi::GetTextExtentPoint(dc, "W", letter);
      user::ReleaseDC(prompt, dc);
    }
    if (step < actions.size()) {
      actions[step++](modal);
    } else {
      user::PostMessage(modal, user::WM_COMMAND, user::IDCANCEL, 0);
    }
  }

  std::vector<std::function<void(user::HWND)>> actions;
  std::size_t step = 0;
  std::string pick;
  std::vector<std::string> opened;
  std::vector<DrawnOp> draws;
  bool seen = false;
  user::HWND dialog = user::kNoWindow;
  std::map<int, gdi::RECT> rects;  // 0: the dialog, else by control id
  bool updateEnabled = false;
  gdi::SIZE letter;
  user::HWND searchOwner = user::kNoWindow;
};

class SelectFileDialogTest : public ::testing::Test {
 protected:
  // The probe stays the display's until the next Install(), which frees it.
  Probe& Install() {
    auto probe = std::make_unique<Probe>();
    Probe& ref = *probe;
    user::InstallDisplay(std::move(probe));
    return ref;
  }
  int Show(std::string_view prompt, std::span<char> chosen = {}) {
    char buffer[260] = {};
    return ui::SelectFileDialog(user::kNoWindow, chosen.empty() ? std::span<char>(buffer) : chosen, prompt,
                                candidates, {});
  }
  // The update's own disk search, as the target identification hands it to the dialog.
  static ui::CandidateSearch DiskSearch() {
    return [](update::CandidateList& list, user::HWND owner) {
      update::SearchForCandidates(UpdateMachine::kUpdatePath, list, owner);
    };
  }
  // The draws made into control `id` of the dialog, from the `from`-th on.
  static std::vector<gdi::DrawOp> DrawsOf(const Probe& probe, int id, std::size_t from = 0) {
    std::vector<gdi::DrawOp> ops;
    for (std::size_t i = from; i < probe.draws.size(); ++i) {
      if (probe.draws[i].id == id) ops.push_back(probe.draws[i].op);
    }
    return ops;
  }
  static std::shared_ptr<const gdi::Image> IconOf(std::uint16_t id) {
    const gdi::HICON icon = user::LoadIcon(platform::module::ProgramInstance(), id);
    auto image = gdi::IconImage(icon);
    gdi::DestroyIcon(icon);
    return image;
  }

  UpdateMachine m;
  update::CandidateList candidates;
};

TEST_F(SelectFileDialogTest, ThePromptMakesTheDialogShorterOrTallerAndMovesTheControls) {
  Probe& one = Install();
  EXPECT_EQ(Show("Short."), 2);
  // What the later runs are measured against, kept: the next Install() frees this probe.
  const auto base = one.rects;
  const gdi::SIZE letter = one.letter;
  const int promptHeight = base.at(901).Height();

  Probe& none = Install();
  Show("");
  EXPECT_EQ(none.rects.at(0).Height(), base.at(0).Height() - promptHeight);
  EXPECT_EQ(none.rects.at(901).bottom - none.rects.at(901).top, -promptHeight);
  for (const int id : {1015, 1016, 1, 2, 1002}) {
    EXPECT_EQ(none.rects.at(id).top, base.at(id).top - promptHeight) << id;
    EXPECT_EQ(none.rects.at(id).Height(), base.at(id).Height()) << id;
  }

  // A prompt a little more than twice the control's width: three lines of the letter's height.
  const int width = base.at(901).Width();
  const std::string longPrompt(static_cast<std::size_t>(2 * width / letter.cx + 2), 'W');
  ASSERT_LT(static_cast<int>(longPrompt.size()) * letter.cx, 3 * width);
  const int lines = 3, lineHeight = letter.cy;
  Probe& three = Install();
  Show(longPrompt);
  EXPECT_EQ(three.rects.at(901).Height(), lines * lineHeight);
  EXPECT_EQ(three.rects.at(901).top, base.at(901).top);
  EXPECT_EQ(three.rects.at(0).Height(), base.at(0).Height() + lines * lineHeight);
  for (const int id : {1015, 1016, 1, 2, 1002}) {
    EXPECT_EQ(three.rects.at(id).top, base.at(id).top + lines * lineHeight) << id;
  }
}

TEST_F(SelectFileDialogTest, CandidatesAreDrawnWithTheirNameIconAndHighlight) {
  m.Machine().Write("APP/EDIT.EXE", "x");
  m.Machine().Write("APP/README.TXT", "x");
  std::filesystem::create_directories(m.Machine().Host("APP/FOLDER.EXE"));
  candidates.Append("C:\\APP\\EDIT.EXE");
  candidates.Append("C:\\APP\\README.TXT");
  candidates.Append("C:\\APP\\FOLDER.EXE");   // a folder: icon 110
  candidates.Append("C:\\APP\\GONE.EXE");     // attributes cannot be read: icon 110
  Probe& probe = Install();
  EXPECT_EQ(Show("Pick one."), 2);
  ASSERT_TRUE(probe.updateEnabled);
  const std::vector<gdi::DrawOp> ops = DrawsOf(probe, 1015);
  // The last drawing of each entry, by its text.
  struct Entry {
    gdi::DrawOp fill, text, icon;
  };
  std::map<std::string, Entry> entries;
  for (std::size_t i = 0; i + 2 < ops.size(); ++i) {
    if (ops[i].kind == gdi::DrawKind::kFillRect && ops[i + 1].kind == gdi::DrawKind::kText &&
        ops[i + 2].kind == gdi::DrawKind::kIcon) {
      entries[ops[i + 1].text] = {ops[i], ops[i + 1], ops[i + 2]};
    }
  }
  const struct {
    const char* name;
    int index;
    std::uint16_t icon;
  } expected[] = {{"EDIT.EXE", 0, 106}, {"README.TXT", 1, 108}, {"FOLDER.EXE", 2, 110}, {"GONE.EXE", 3, 110}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(entries.count(e.name), 1u);
    const Entry& entry = entries[e.name];
    const int top = 17 * e.index;
    EXPECT_EQ(entry.fill.rect, (gdi::RECT{20, top, 20 + entry.text.rect.Width() + 4, top + 17}));
    EXPECT_EQ(entry.fill.color, gdi::GetSysColor(e.index == 0 ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_WINDOW));
    EXPECT_EQ(entry.text.rect.left, 22);
    EXPECT_EQ(entry.text.baseline, top + 17 - 4);
    if (e.index == 0) {
      EXPECT_EQ(entry.text.color, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
      EXPECT_FALSE(entry.text.opaque);
    }
    EXPECT_EQ(entry.icon.rect.left, 1);
    EXPECT_EQ(entry.icon.rect.top, top + 1);
    ASSERT_TRUE(entry.icon.image);
    EXPECT_EQ(entry.icon.image->pixels, IconOf(e.icon)->pixels);
  }
}

TEST_F(SelectFileDialogTest, TheLocationListIsATreeOfDriveFoldersAndFile) {
  m.Machine().Write("APP/SUB/EDIT.EXE", "x");
  m.Machine().Write("ROOT.DLL", "x");
  candidates.Append("C:\\APP\\SUB\\EDIT.EXE");
  candidates.Append("C:\\ROOT.DLL");
  Probe& probe = Install();
  std::vector<std::string> first, second;
  std::size_t drawsBefore = 0;
  probe.actions.push_back([&](user::HWND dialog) {
    const user::HWND list = user::GetDlgItem(dialog, 1016);
    for (int i = 0; i < user::ListBoxGetCount(list); ++i) first.push_back(user::ListBoxGetText(list, i));
    drawsBefore = probe.draws.size();
    // A click on the second candidate: a selection change.
    gdi::RECT item;
    user::ListBoxGetItemRect(user::GetDlgItem(dialog, 1015), 1, item);
    user::PostMessage(user::GetDlgItem(dialog, 1015), user::WM_LBUTTONDOWN, 0,
                      user::MAKELPARAM(static_cast<std::uint16_t>(item.left + 30), static_cast<std::uint16_t>(item.top + 2)));
  });
  probe.actions.push_back([&](user::HWND dialog) {
    const user::HWND list = user::GetDlgItem(dialog, 1016);
    for (int i = 0; i < user::ListBoxGetCount(list); ++i) second.push_back(user::ListBoxGetText(list, i));
    user::PostMessage(dialog, user::WM_COMMAND, user::IDCANCEL, 0);
  });
  EXPECT_EQ(Show("Pick one."), 2);
  EXPECT_EQ(first, (std::vector<std::string>{"C:\\", "APP", "SUB", "EDIT.EXE"}));
  EXPECT_EQ(second, (std::vector<std::string>{"C:\\", "ROOT.DLL"}));  // a file in the root: two entries

  // The drawing of the first tree: indents of 16 pixels, the text 20 pixels in, the icons.
  std::vector<gdi::DrawOp> texts, icons;
  for (const gdi::DrawOp& op : DrawsOf(probe, 1016)) {
    if (op.kind == gdi::DrawKind::kText && texts.size() < 4) texts.push_back(op);
    if (op.kind == gdi::DrawKind::kIcon && icons.size() < 4) icons.push_back(op);
  }
  ASSERT_EQ(texts.size(), 4u);
  ASSERT_EQ(icons.size(), 4u);
  const std::uint16_t wanted[] = {107, 109, 109, 106};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(texts[i].text, first[i]);
    EXPECT_EQ(texts[i].rect.left, 16 * i + 20);
    EXPECT_EQ(texts[i].baseline, 17 * i + 13);
    EXPECT_EQ(icons[i].rect.left, 16 * i + 1);
    EXPECT_EQ(icons[i].rect.top, 17 * i + 1);
    EXPECT_EQ(icons[i].image->pixels, IconOf(wanted[i])->pixels) << i;
  }
  // After the selection change the file is a DLL: icon 108 for the last entry.
  std::vector<gdi::DrawOp> later;
  for (const gdi::DrawOp& op : DrawsOf(probe, 1016, drawsBefore)) {
    if (op.kind == gdi::DrawKind::kIcon) later.push_back(op);
  }
  ASSERT_GE(later.size(), 2u);
  EXPECT_EQ(later[1].image->pixels, IconOf(108)->pixels);
}

TEST_F(SelectFileDialogTest, UpdateDoubleClickAndSelectFileChooseAFile) {
  m.Machine().Write("APP/A.EXE", "x");
  m.Machine().Write("APP/B.EXE", "x");
  m.Machine().Write("PICKED/P.EXE", "x");
  const auto choose = [&](std::function<void(user::HWND)> action, std::string pick = "") {
    candidates.Clear();
    candidates.Append("C:\\APP\\A.EXE");
    candidates.Append("C:\\APP\\B.EXE");
    Probe& probe = Install();
    probe.pick = pick;
    probe.actions.push_back(action);
    probe.actions.push_back([](user::HWND dialog) { user::PostMessage(dialog, user::WM_COMMAND, user::IDOK, 0); });
    char chosen[260] = {};
    const int result = Show("Pick one.", chosen);
    return std::make_pair(result, std::string(chosen));
  };
  // Update takes the selected entry.
  EXPECT_EQ(choose([](user::HWND) {}), std::make_pair(1, std::string("C:\\APP\\A.EXE")));
  // A double click acts as Update, on the entry clicked.
  EXPECT_EQ(choose([](user::HWND dialog) {
              const user::HWND list = user::GetDlgItem(dialog, 1015);
              user::PostMessage(list, user::WM_LBUTTONDBLCLK, 0, user::MAKELPARAM(40, 17 + 3));
            }),
            std::make_pair(1, std::string("C:\\APP\\B.EXE")));
  // Select File... leaves the picked file the only candidate.
  EXPECT_EQ(choose([](user::HWND dialog) { user::PostMessage(dialog, user::WM_COMMAND, 1002, 0); },
                   "C:\\PICKED\\P.EXE"),
            std::make_pair(1, std::string("C:\\PICKED\\P.EXE")));
  EXPECT_EQ(candidates.Count(), 1u);
  EXPECT_EQ(candidates.Entry(0), "C:\\PICKED\\P.EXE");
  // Select File... cancelled changes nothing.
  EXPECT_EQ(choose([](user::HWND dialog) { user::PostMessage(dialog, user::WM_COMMAND, 1002, 0); }),
            std::make_pair(1, std::string("C:\\APP\\A.EXE")));
  // Closing the frame is Cancel.
  candidates.Clear();
  Probe& probe = Install();
  probe.actions.push_back([](user::HWND dialog) { user::PostMessage(dialog, user::WM_CLOSE, 0, 0); });
  probe.actions.push_back([](user::HWND) {});  // nothing more: the close must end it
  EXPECT_EQ(Show("Pick one."), 2);
  EXPECT_FALSE(probe.updateEnabled) << "no candidates: Update is disabled";
  EXPECT_EQ(probe.step, 1u) << "ended by the close, not by the probe's own Cancel";
}

TEST_F(SelectFileDialogTest, ItRunsTheSearchItselfAndOwnsTheSearchWindow) {
  const std::string old = OldContent(5000);
  m.Machine().Write("APP/EDIT.EXE", old);
  update::SettingsBlock settings = PlainSettings(1, 0);
  settings.searchFolder = "C:\\APP";
  m.MakeUpdate({{"EDIT.EXE", old}}, {"EDIT.EXE", NewContent(old)}, settings);
  Probe& probe = Install();
  char chosen[260] = {};
  EXPECT_EQ(ui::SelectFileDialog(user::kNoWindow, chosen, "Pick one.", candidates, DiskSearch()), 2);
  EXPECT_NE(probe.searchOwner, user::kNoWindow);
  EXPECT_EQ(probe.searchOwner, probe.dialog);
  EXPECT_TRUE(probe.updateEnabled);
  ASSERT_EQ(candidates.Count(), 1u);
  EXPECT_EQ(candidates.Entry(0), "C:\\APP\\EDIT.EXE");
}

}  // namespace
}  // namespace tests::update_e2e
