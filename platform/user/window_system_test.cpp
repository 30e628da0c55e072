// The window system: dialog units, the message queue and its paint messages, list boxes, modal
// loops and the dialog manager's keys, all without a display (the unattended backend measures
// text with the fixed model: 6 by 13 pixels for 8-point "MS Sans Serif").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"
#include "platform/user/window_styles.h"

namespace platform::user {
namespace {

struct Record {
  UINT message;
  WPARAM wParam;
  UINT itemId = 0;
  UINT action = 0;
  UINT state = 0;
  RECT rect;
};

std::vector<Record> gSeen;
int gEndWith = 0;  // the command that ends the dialog; 0: none

bool RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Record seen{message, wParam, 0, 0, 0, {}};
  switch (message) {
    case WM_INITDIALOG: gSeen.push_back(seen); return true;
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      measure->itemHeight = 17;
      seen.itemId = measure->itemID;
      gSeen.push_back(seen);
      return true;
    }
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      seen = {message, wParam, draw->itemID, draw->itemAction, draw->itemState, draw->rcItem};
      gSeen.push_back(seen);
      return true;
    }
    case WM_COMMAND:
      gSeen.push_back(seen);
      if (gEndWith != 0 && wParam == gEndWith) EndDialog(dialog, static_cast<int>(wParam));
      if (gEndWith == -1 && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(dialog, static_cast<int>(wParam));
      return true;
    default: return false;
  }
}

std::vector<Record> Of(UINT message) {
  std::vector<Record> out;
  for (const auto& s : gSeen) {
    if (s.message == message) out.push_back(s);
  }
  return out;
}

module::DialogItem Item(std::uint16_t id, module::ControlClass cls, std::uint32_t style, int x, int y, int cx, int cy,
                        std::string text = "") {
  module::DialogItem item;
  item.id = id;
  item.controlClass = cls;
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.x = static_cast<std::int16_t>(x);
  item.y = static_cast<std::int16_t>(y);
  item.cx = static_cast<std::int16_t>(cx);
  item.cy = static_cast<std::int16_t>(cy);
  item.text = std::move(text);
  return item;
}

module::DialogTemplate Template() {
  using module::ControlClass;
  module::DialogTemplate t;
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.x = 10;
  t.y = 20;
  t.cx = 200;
  t.cy = 100;
  t.caption = "Test";
  t.font = module::DialogFont{8, "MS Sans Serif"};
  t.items = {
      Item(1, ControlClass::kButton, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 80, 50, 14, "&Update"),
      Item(2, ControlClass::kButton, BS_PUSHBUTTON | WS_TABSTOP, 70, 80, 50, 14, "Cancel"),
      Item(100, ControlClass::kListBox,
           LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
               WS_TABSTOP,
           10, 10, 100, 40),  // 150 by 65 pixels: three items of 17 show in full, a fourth in part
      Item(200, ControlClass::kStatic, SS_LEFT, 120, 10, 60, 8, "Hello"),
  };
  return t;
}

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallDisplay(nullptr);
    gSeen.clear();
    gEndWith = 0;
    objects_ = gdi::LiveObjectCount();
  }
  void TearDown() override {
    ResetWindows();
    ClearMessageQueue();
    EXPECT_EQ(gdi::LiveObjectCount(), objects_) << "GDI objects leaked";
  }
  HWND Create() { return CreateDialogIndirectParam({}, Template(), 77, kNoWindow, RecordingProc, 0); }

  std::size_t objects_ = 0;
};

TEST(MulDivTest, RoundsHalvesAwayFromZero) {
  struct Case {
    int number, numerator, denominator, result;
  } const cases[] = {
      {5, 1, 2, 3}, {-5, 1, 2, -3}, {14, 13, 8, 23}, {100, 13, 8, 163}, {7, 6, 4, 11}, {1, 1, 0, -1}, {200, 6, 4, 300},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result) << c.number;
}

TEST_F(WindowSystemTest, TemplatesAreLaidOutWithTheBaseUnitsOfTheirFont) {
  const HWND dialog = Create();
  ASSERT_NE(dialog, kNoWindow);
  const Window* d = FindWindow(dialog);
  EXPECT_EQ(d->baseUnitX, 6);
  EXPECT_EQ(d->baseUnitY, 13);
  RECT client;
  GetClientRect(dialog, client);
  EXPECT_EQ(client, (RECT{0, 0, 300, 163}));
  RECT window;
  GetWindowRect(dialog, window);
  // The client area where the template puts it (15, 33), the frame and caption around it.
  EXPECT_EQ(window, (RECT{12, 12, 318, 199}));
  EXPECT_EQ(FindWindow(GetDlgItem(dialog, 1))->rect, (RECT{15, 130, 90, 153}));
  RECT mapped{10, 80, 60, 94};
  MapDialogRect(dialog, mapped);
  EXPECT_EQ(mapped, (RECT{15, 130, 90, 153}));

  // The dialog font is the template's, bold as 16-bit Windows makes it; every control has it.
  gdi::LOGFONT font;
  ASSERT_TRUE(gdi::GetObject(gdi::HFONT{static_cast<std::uint16_t>(SendMessage(dialog, WM_GETFONT))}, font));
  EXPECT_EQ(font.FaceName(), "MS Sans Serif");
  EXPECT_EQ(font.lfHeight, -11);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(FindWindow(GetDlgItem(dialog, 200))->font, d->dialogFont);
  // WM_INITDIALOG came with the first tab stop, which then has the focus.
  ASSERT_FALSE(Of(WM_INITDIALOG).empty());
  EXPECT_EQ(Of(WM_INITDIALOG)[0].wParam, static_cast<WPARAM>(GetDlgItem(dialog, 1)));
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1));
  EXPECT_EQ(LOWORD(SendMessage(dialog, DM_GETDEFID)), 1);
}

TEST_F(WindowSystemTest, TheQueueFiltersByWindowAndHandsOutPaintsLast) {
  const HWND dialog = Create();
  const HWND button = GetDlgItem(dialog, 1);
  ShowWindow(dialog, SW_SHOW);  // everything is to be painted now
  PostMessage(button, WM_NULL, 1);
  PostMessage(dialog, WM_NULL, 2);
  PostMessage(button, WM_NULL, 3);
  MSG m;
  ASSERT_TRUE(PeekMessage(m, dialog, 0, 0, PM_REMOVE));  // only the dialog's own
  EXPECT_EQ(m.wParam, 2);
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.wParam, 1);
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3);
  // Then the paints: the dialog before its controls; taking one does not remove it.
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.hwnd, dialog);
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, dialog);
  DispatchMessage(m);  // the procedure leaves it alone: the default paints (validates) it
  int paints = 0;
  while (PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE) && paints < 100) {
    EXPECT_EQ(m.message, WM_PAINT);
    EXPECT_NE(m.hwnd, dialog);
    DispatchMessage(m);
    ++paints;
  }
  EXPECT_EQ(paints, 4);  // the four controls, each once
  // A message for a window that is gone is not dispatched.
  PostMessage(button, WM_COMMAND, 5);
  DestroyWindow(dialog);
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(DispatchMessage(m), 0);
}

TEST_F(WindowSystemTest, OwnerDrawnListsMeasureDrawAndNotify) {
  const HWND dialog = Create();
  const HWND list = GetDlgItem(dialog, 100);
  ShowWindow(dialog, SW_SHOW);
  gSeen.clear();
  for (const char* path : {"C:\\A.EXE", "C:\\B.TXT", "C:\\C.EXE", "C:\\D.EXE", "C:\\E.EXE"}) ListBoxAddString(list, path);
  ASSERT_EQ(Of(WM_MEASUREITEM).size(), 5u);  // one per item, with its index
  EXPECT_EQ(Of(WM_MEASUREITEM)[4].itemId, 4u);
  EXPECT_EQ(ListBoxGetText(list, 1), "C:\\B.TXT");
  char text[32];
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 8);
  EXPECT_STREQ(text, "C:\\C.EXE");
  // Five items of 17 pixels do not fit in 63: the scroll bar takes 16 pixels of the width.
  RECT client;
  GetClientRect(list, client);
  EXPECT_EQ(client, (RECT{0, 0, 148 - 16, 63}));

  gSeen.clear();
  UpdateWindow(dialog);
  const auto drawn = Of(WM_DRAWITEM);
  ASSERT_EQ(drawn.size(), 4u);  // items 0 to 3 show (the fourth in part)
  EXPECT_EQ(drawn[3].rect, (RECT{0, 51, 132, 68}));
  EXPECT_EQ(drawn[0].action, static_cast<UINT>(ODA_DRAWENTIRE));

  // A click on the second item selects it: two items are drawn again, the owner hears of it.
  gSeen.clear();
  SendMessage(list, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 20));
  EXPECT_EQ(ListBoxGetCurSel(list), 1);
  EXPECT_EQ(GetFocus(), list);
  bool selectDraw = false;
  for (const auto& s : Of(WM_DRAWITEM)) {
    if (s.itemId == 1 && s.action == ODA_SELECT) {
      selectDraw = true;
      EXPECT_EQ(s.state & (ODS_SELECTED | ODS_FOCUS), static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
    }
  }
  EXPECT_TRUE(selectDraw);
  std::vector<LPARAM> notes;
  const auto commands = Of(WM_COMMAND);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().wParam, 100);
  // A double click notifies again; a click below the last item selects nothing.
  gSeen.clear();
  SendMessage(list, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 20));
  EXPECT_EQ(Of(WM_COMMAND).size(), 1u);
  SendMessage(list, WM_VSCROLL, SB_BOTTOM);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX), ListBoxMaxTopIndex(list));
  EXPECT_EQ(ListBoxMaxTopIndex(list), 2);  // items 2, 3, 4 fill 51 of 63 pixels; 1 to 4 would not fit
  SendMessage(list, WM_KEYDOWN, VK_END);
  EXPECT_EQ(ListBoxGetCurSel(list), 4);
  ListBoxResetContent(list);
  EXPECT_EQ(ListBoxGetCount(list), 0);
  EXPECT_EQ(ListBoxGetCurSel(list), static_cast<int>(LB_ERR));
  GetClientRect(list, client);
  EXPECT_EQ(client.right, 148);  // no scroll bar without items
}

TEST_F(WindowSystemTest, ModalLoopsUnattendedTakeTheDefaultButton) {
  const module::DialogTemplate t = Template();
  const HWND owner = CreateDialogIndirectParam({}, t, 1, kNoWindow, RecordingProc, 0);
  ShowWindow(owner, SW_SHOW);
  gEndWith = -1;  // OK and Cancel end the dialog
  testing::internal::CaptureStderr();
  EXPECT_EQ(DialogBoxIndirectParam({}, t, 77, owner, RecordingProc, 0), 1);
  // With Update disabled, nobody can press it: the dialog is closed, which gives Cancel.
  module::DialogTemplate disabled = t;
  disabled.items[0].style |= WS_DISABLED;
  EXPECT_EQ(DialogBoxIndirectParam({}, disabled, 77, owner, RecordingProc, 0), IDCANCEL);
  // A procedure that ends on nothing is ended with Cancel in the end.
  gEndWith = 0;
  EXPECT_EQ(DialogBoxIndirectParam({}, disabled, 77, owner, RecordingProc, 0), IDCANCEL);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("uqarn: dialog 77 \"Test\" shown"), std::string::npos) << log;
  EXPECT_NE(log.find("uqarn: dialog 77: Update"), std::string::npos) << log;
  EXPECT_NE(log.find("uqarn: dialog 77: closed"), std::string::npos) << log;
  EXPECT_NE(log.find("uqarn: dialog 77: ended with Cancel"), std::string::npos) << log;
  // The owner was disabled while each ran, and is enabled again.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(TopLevelWindows().size(), 1u);
  // Without a module there is no template: the platform's failure value.
  EXPECT_EQ(DialogBoxParam({}, 77, owner, RecordingProc, 0), -1);
}

TEST_F(WindowSystemTest, TheDialogManagerTurnsKeysIntoCommands) {
  const HWND dialog = Create();
  ShowWindow(dialog, SW_SHOW);
  const auto key = [&](HWND to, WPARAM vk) {
    MSG m;
    m.hwnd = to;
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    return IsDialogMessage(dialog, m);
  };
  gSeen.clear();
  EXPECT_TRUE(key(GetDlgItem(dialog, 100), VK_ESCAPE));
  EXPECT_TRUE(key(GetFocus(), VK_RETURN));
  SetFocus(GetDlgItem(dialog, 2));
  EXPECT_TRUE(key(GetFocus(), VK_RETURN));  // a focused push button is the one Enter presses
  const auto commands = Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].wParam, IDCANCEL);
  EXPECT_EQ(commands[1].wParam, 1);
  EXPECT_EQ(commands[2].wParam, 2);
  // Tab walks the tab stops: Cancel, the list, Update.
  key(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 100));
  key(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1));
  // A disabled default button does nothing on Enter.
  EnableWindow(GetDlgItem(dialog, 1), false);
  gSeen.clear();
  key(dialog, VK_RETURN);
  EXPECT_TRUE(Of(WM_COMMAND).empty());
  // Keys of other windows are not the dialog's.
  MSG other;
  other.hwnd = GetDesktopWindow();
  other.message = WM_KEYDOWN;
  EXPECT_FALSE(IsDialogMessage(dialog, other));
}

TEST_F(WindowSystemTest, ClosingTheFrameOfADialogWithoutAProcedurePressesCancel) {
  const HWND dialog = CreateDialogIndirectParam({}, Template(), 77, kNoWindow, nullptr, 0);
  ShowWindow(dialog, SW_SHOW);
  PostMessage(dialog, WM_CLOSE);
  MSG m;
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE));
  DispatchMessage(m);
  ASSERT_TRUE(PeekMessage(m, kNoWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_COMMAND);
  EXPECT_EQ(m.wParam, IDCANCEL);
}

}  // namespace
}  // namespace platform::user
