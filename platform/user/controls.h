// The controls of dialog templates: push buttons, static texts, icons and rectangles, read-only
// edit controls and list boxes, and typed calls for the list box messages.
//
// Controls keep their state in their Window (window.h); the display shows it. List boxes that are
// owner-drawn ask their parent to measure (WM_MEASUREITEM, for every added item when the heights
// vary) and to draw (WM_DRAWITEM) each item; the others draw their strings themselves.
#pragma once

#include <string>
#include <string_view>

#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace platform::user {

int ListBoxAddString(HWND list, std::string_view ansi);  // the new item's index, LB_ERR on failure
void ListBoxResetContent(HWND list);
int ListBoxSetCurSel(HWND list, int index);  // -1 clears the selection
int ListBoxGetCurSel(HWND list);              // LB_ERR when nothing is selected
int ListBoxGetCount(HWND list);
std::string ListBoxGetText(HWND list, int index);
// The item's rectangle in the list's client coordinates; false for an item that does not exist.
bool ListBoxGetItemRect(HWND list, int index, RECT& rect);
// The item under a point of the list's client area, -1 for none.
int ListBoxItemFromPoint(HWND list, int x, int y);
// The highest top index that still fills the list (0 when every item fits).
int ListBoxMaxTopIndex(HWND list);

// Whether a push button is the default one (BS_DEFPUSHBUTTON).
bool IsDefaultPushButton(HWND button);

}  // namespace platform::user
