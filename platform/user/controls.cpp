// Push buttons, statics, edit controls and list boxes.
#include "platform/user/controls.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font_metrics.h"
#include "platform/user/display_backend.h"
#include "platform/user/painting.h"
#include "platform/user/window_procs.h"
#include "platform/user/window_styles.h"

namespace platform::user {
namespace {

// Each change of state is reported here after the Window has been updated, so the display reads
// the new values.
void Notify(HWND window, WindowChange what) { CurrentDisplay().WindowChanged(window, what); }

// Packs the message the 16-bit way: the control's id in wParam, its handle in the low word of
// lParam and the notification code in the high word. The parent's handler runs before this returns
// and may destroy the control, so callers fetch their Window again afterwards.
void NotifyParent(const Window& control, std::uint16_t code) {
  SendMessage(control.parent, WM_COMMAND, control.id, MAKELPARAM(static_cast<std::uint16_t>(control.handle), code));
}

// ---------------------------------------------------------------------------------------------
// List boxes
// ---------------------------------------------------------------------------------------------

bool OwnerDrawn(const Window& w) { return (w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool Variable(const Window& w) { return (w.style & LBS_OWNERDRAWVARIABLE) != 0; }
// Decides what an item's LPARAM means. A list that keeps strings reads it as a text pointer; an
// owner-drawn list without LBS_HASSTRINGS stores it as a plain 32-bit value and leaves the text
// empty.
bool KeepsStrings(const Window& w) { return !OwnerDrawn(w) || (w.style & LBS_HASSTRINGS) != 0; }

// A border takes one pixel at the top and one at the bottom, so a bordered list 50 high shows 48.
// The result never drops below 0, even for a list too small to hold its border.
int ViewHeight(const Window& w) {
  return std::max(0, w.rect.Height() - ((w.style & WS_BORDER) ? 2 : 0));
}

int FontHeight(const Window& w) {
  gdi::LOGFONT font;
  // A list without a usable font of its own is measured with the system font, so there are always
  // metrics to read.
  if (!gdi::GetObject(w.font, font)) gdi::GetObject(gdi::SystemFont(), font);
  return gdi::CurrentFontMetrics().Metrics(font).tmHeight;
}

// The index must be valid, as nothing is checked here. An item's own height counts only in a
// variable-height list and only when it is above 0; otherwise the height shared by the list
// applies.
int HeightOf(const Window& w, int index) {
  const ListItem& item = w.items[static_cast<std::size_t>(index)];
  return Variable(w) && item.height > 0 ? item.height : w.itemHeight;
}

// Asks the parent for a height through WM_MEASUREITEM. The structure lives on this stack frame,
// which works because SendMessage returns only after the parent has answered. Only that structure
// is read afterwards, since the parent's handler may have destroyed the window behind `w`.
int MeasureItem(const Window& w, int index, std::uint32_t data) {
  MEASUREITEMSTRUCT measure;
  measure.CtlType = ODT_LISTBOX;
  measure.CtlID = w.id;
  measure.itemID = static_cast<UINT>(index);
  measure.itemData = data;
  // Filled in beforehand as the default: a parent that ignores the message leaves the list's
  // current item height as the answer.
  measure.itemHeight = static_cast<UINT>(w.itemHeight);
  RECT client;
  GetClientRect(w.handle, client);
  measure.itemWidth = static_cast<UINT>(client.Width());
  SendMessage(w.parent, WM_MEASUREITEM, w.id, reinterpret_cast<LPARAM>(&measure));
  return static_cast<int>(measure.itemHeight);
}

// Positions are not stored but summed from the top item, whose top edge is y = 0. Items scrolled
// off above get negative positions: with topIndex 2 and heights of 16, item 0 spans -32 to -16 and
// item 3 spans 16 to 32.
bool ItemRect(HWND list, int index, RECT& rect) {
  const Window* w = FindWindow(list);
  if (!w || index < 0 || index >= static_cast<int>(w->items.size())) return false;
  RECT client;
  GetClientRect(list, client);
  int y = 0;
  if (index >= w->topIndex) {
    for (int i = w->topIndex; i < index; ++i) y += HeightOf(*w, i);
  } else {
    for (int i = index; i < w->topIndex; ++i) y -= HeightOf(*w, i);
  }
  rect = {0, y, client.right, y + HeightOf(*w, index)};
  return true;
}

// An item that is only partly inside the client area counts as visible.
bool ItemVisible(HWND list, int index) {
  RECT item, client;
  return ItemRect(list, index, item) && GetClientRect(list, client) && !gdi::IntersectRect(item, client).IsEmpty();
}

// Draws one item through its owner (or itself) on `dc`.
void DrawItem(HWND list, gdi::HDC dc, int index, UINT action) {
  Window* w = WindowFromHandle(list);
  DRAWITEMSTRUCT draw;
  draw.CtlType = ODT_LISTBOX;
  draw.CtlID = w->id;
  draw.hwndItem = list;
  draw.hDC = dc;
  draw.itemAction = action;
  // Focus and selection are read at the time of drawing, so callers must change the state first
  // and draw second.
  const bool focused = GetFocus() == list;
  if (index < 0) {
    // An empty list with the focus draws its focus rectangle through a request for no item.
    draw.itemID = 0xFFFF;
    GetClientRect(list, draw.rcItem);
    draw.rcItem.bottom = w->itemHeight;
    draw.itemState = focused ? UINT{ODS_FOCUS} : 0u;
  } else {
    ItemRect(list, index, draw.rcItem);
    draw.itemID = static_cast<UINT>(index);
    draw.itemData = w->items[static_cast<std::size_t>(index)].data;
    // Without a selection the focus rectangle belongs to the first item, so that a focused list
    // still shows where the keyboard is.
    const int caret = w->selection >= 0 ? w->selection : 0;
    draw.itemState = (index == w->selection ? UINT{ODS_SELECTED} : 0u) |
                     (focused && index == caret ? UINT{ODS_FOCUS} : 0u) | (w->enabled ? 0u : UINT{ODS_DISABLED});
  }
  if (OwnerDrawn(*w)) {
    // The parent paints the whole item, including selection and focus, from the state bits. As
    // with measuring, the structure is valid only during the call.
    SendMessage(w->parent, WM_DRAWITEM, w->id, reinterpret_cast<LPARAM>(&draw));
    return;
  }
  // A list that draws its own strings has nothing to show for the request without an item.
  if (index < 0) return;
  const bool selected = (draw.itemState & ODS_SELECTED) != 0;
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHT : gdi::COLOR_WINDOW));
  gdi::FillRect(dc, draw.rcItem, brush);
  // The brush is made for this one fill and must be released here, or each drawn item would leave
  // one behind.
  gdi::DeleteObject(brush);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextColor(dc, gdi::GetSysColor(selected ? gdi::COLOR_HIGHLIGHTTEXT : gdi::COLOR_WINDOWTEXT));
  gdi::TextOut(dc, draw.rcItem.left + 2, draw.rcItem.top, w->items[static_cast<std::size_t>(index)].text);
  if (draw.itemState & ODS_FOCUS) gdi::DrawFocusRect(dc, draw.rcItem);
}

// Draws at once instead of waiting for WM_PAINT. Hidden lists and items outside the client area
// are skipped; index -1 passes the visibility test because it stands for the empty list.
void DrawItemNow(HWND list, int index, UINT action) {
  if (!IsWindowVisible(list)) return;
  if (index >= 0 && !ItemVisible(list, index)) return;
  const gdi::HDC dc = GetDC(list);
  DrawItem(list, dc, index, action);
  ReleaseDC(list, dc);
}

void PaintList(HWND list) {
  Window* w = WindowFromHandle(list);
  PAINTSTRUCT paint;
  const gdi::HDC dc = BeginPaint(list, paint);
  // Every item is drawn again, so the old picture can go.
  w = WindowFromHandle(list);
  RECT client;
  GetClientRect(list, client);
  w->picture.Clear();
  gdi::DrawOp erase;
  erase.kind = gdi::DrawKind::kErase;
  erase.rect = client;
  CurrentDisplay().Drawn(list, erase);
  if (w->items.empty()) {
    if (GetFocus() == list) DrawItem(list, dc, -1, ODA_FOCUS);
  } else {
    for (int i = w->topIndex; i < static_cast<int>(w->items.size()); ++i) {
      RECT item;
      ItemRect(list, i, item);
      // Items follow each other downwards, so the first one that starts below the client area ends
      // the loop. One cut off by the bottom edge is still drawn.
      if (item.top >= client.bottom) break;
      DrawItem(list, dc, i, ODA_DRAWENTIRE);
      // An owner-drawn item runs the parent's handler, which may destroy the list; the old pointer
      // must not be used again before this check.
      w = WindowFromHandle(list);
      if (!w) return;
    }
  }
  EndPaint(list, paint);
}

// Adds up heights from the last item backwards until they no longer fit. With ten items of 16 and
// a view of 50, items 9, 8 and 7 make 48 and item 6 makes 64, so the answer is 7. If even the last
// item is too tall, the limit to count - 1 keeps the index valid. An empty list gives 0.
int MaxTopIndex(const Window& w) {
  const int count = static_cast<int>(w.items.size());
  int height = 0;
  for (int t = count - 1; t >= 0; --t) {
    height += HeightOf(w, t);
    if (height > ViewHeight(w)) return std::min(count - 1, t + 1);
  }
  return 0;
}

// The one place where scrolling is limited, so callers may pass any number, even a negative one or
// the item count. An unchanged position causes no notification and no repaint.
void SetTopIndex(HWND list, int top) {
  Window* w = WindowFromHandle(list);
  top = std::clamp(top, 0, MaxTopIndex(*w));
  if (top == w->topIndex) return;
  w->topIndex = top;
  Notify(list, WindowChange::kScroll);
  InvalidateRect(list, nullptr, true);
}

// Scrolls so that the item can be seen.
void ShowItem(HWND list, int index) {
  Window* w = WindowFromHandle(list);
  if (index < 0 || index >= static_cast<int>(w->items.size())) return;
  // An item above the view becomes the top item, unless the limit in SetTopIndex stops earlier.
  if (index < w->topIndex) {
    SetTopIndex(list, index);
    return;
  }
  RECT item, client;
  ItemRect(list, index, item);
  GetClientRect(list, client);
  // Scrolls down one item at a time because heights may differ. With items of 16 and a client
  // height of 50, item 4 ends at 80 with top 0, at 64 with top 1 and at 48 with top 2, where the
  // loop stops.
  while (item.bottom > client.bottom && w->topIndex < index) {
    SetTopIndex(list, w->topIndex + 1);
    w = WindowFromHandle(list);
    ItemRect(list, index, item);
    // SetTopIndex will not go past this limit, so without the break an item that still does not
    // fit would keep the loop running forever.
    if (w->topIndex == MaxTopIndex(*w)) break;
  }
}

// Changes the selection and redraws the two items concerned. Returns whether it changed.
bool Select(HWND list, int index) {
  Window* w = WindowFromHandle(list);
  const int count = static_cast<int>(w->items.size());
  if (index >= count) return false;
  // Every negative index means no selection and is stored as -1, which keeps the comparison with
  // the old value reliable.
  if (index < 0) index = -1;
  const int old = w->selection;
  if (old == index) return false;
  // Set before any drawing, because DrawItem compares each index with this field to choose the
  // colours and state bits.
  w->selection = index;
  Notify(list, WindowChange::kSelection);
  const int top = w->topIndex;
  ShowItem(list, index);
  w = WindowFromHandle(list);
  // If ShowItem scrolled, the whole list is already invalidated and will be repainted; only an
  // unmoved list needs its two items redrawn here.
  if (w->topIndex == top) {
    if (old >= 0) DrawItemNow(list, old, ODA_SELECT);
    if (index >= 0) DrawItemNow(list, index, ODA_SELECT);
  }
  return true;
}

// Returns the index where the item ended up, which in a sorted list can differ from the one asked
// for. The text is copied into the item, so the caller's buffer is needed only during the call.
int InsertItem(HWND list, int at, LPARAM lParam) {
  Window* w = WindowFromHandle(list);
  ListItem item;
  if (KeepsStrings(*w)) {
    const char* text = reinterpret_cast<const char*>(lParam);
    item.text = text ? text : "";
  } else {
    item.data = static_cast<std::uint32_t>(lParam);
  }
  const int count = static_cast<int>(w->items.size());
  // An index out of range, such as the -1 of LB_ADDSTRING, appends the item.
  if (at < 0 || at > count) at = count;
  if (at == count && (w->style & LBS_SORT) && KeepsStrings(*w)) {
    // Stops at the first string that is not smaller: "b" goes to index 1 between "a" and "c". A
    // duplicate lands before its equals. The comparison is by character codes, so case matters.
    at = 0;
    while (at < count && w->items[static_cast<std::size_t>(at)].text < item.text) ++at;
  }
  w->items.insert(w->items.begin() + at, item);
  // Keeps the same item selected when one is inserted at or before it. With no selection the value
  // is -1, which is below any position and stays unchanged.
  if (w->selection >= at) ++w->selection;
  if (Variable(*w)) {
    // The item is already in the list when the parent is asked, so its handler can look it up by
    // index. Until the answer is stored, the item's height is not the measured one.
    const int height = MeasureItem(*w, at, item.data);
    w = WindowFromHandle(list);
    if (!w) return static_cast<int>(LB_ERR);
    w->items[static_cast<std::size_t>(at)].height = height;
  }
  Notify(list, WindowChange::kItems);
  InvalidateRect(list, nullptr, true);
  return at;
}

void ClickItem(HWND list, LPARAM point, bool doubleClick) {
  Window* w = WindowFromHandle(list);
  if (!w->enabled) return;
  SetFocus(list);
  // Mouse coordinates are signed 16-bit values: 0xFFFF has to become -1, left of or above the
  // client area, and not 65535.
  const int index = ListBoxItemFromPoint(list, static_cast<std::int16_t>(LOWORD(point)),
                                         static_cast<std::int16_t>(HIWORD(point)));
  if (index < 0) return;
  const bool changed = Select(list, index);
  w = WindowFromHandle(list);
  if (!w || !(w->style & LBS_NOTIFY)) return;
  if (changed) NotifyParent(*w, LBN_SELCHANGE);
  // The parent's LBN_SELCHANGE handler may have closed the window, so the list is looked up again
  // before the double-click is reported. A double-click on the item already selected sends only
  // LBN_DBLCLK.
  w = WindowFromHandle(list);
  if (w && doubleClick) NotifyParent(*w, LBN_DBLCLK);
}

void KeyInList(HWND list, WPARAM key) {
  Window* w = WindowFromHandle(list);
  const int count = static_cast<int>(w->items.size());
  if (count == 0) return;
  // With no selection this is -1, and the limits below still give a valid item: up and down both
  // go to 0. A page is a fixed step of four items, whatever the height of the list.
  const int current = w->selection;
  int next = current;
  switch (key) {
    case VK_UP: next = std::max(0, current - 1); break;
    case VK_DOWN: next = std::min(count - 1, current + 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_PRIOR: next = std::max(0, current - 4); break;
    case VK_NEXT: next = std::min(count - 1, current + 4); break;
    default: return;
  }
  if (Select(list, next) && (WindowFromHandle(list)->style & LBS_NOTIFY)) {
    NotifyParent(*WindowFromHandle(list), LBN_SELCHANGE);
  }
}

}  // namespace

namespace internal {

// Compares the height of all items with the view, so the answer can change with every insertion,
// deletion or new item height. Lists without WS_VSCROLL never need a bar.
bool ListNeedsScrollBar(HWND list) {
  const Window* w = FindWindow(list);
  if (!w || !(w->style & WS_VSCROLL)) return false;
  int total = 0;
  for (int i = 0; i < static_cast<int>(w->items.size()); ++i) total += HeightOf(*w, i);
  return total > ViewHeight(*w);
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = WindowFromHandle(window);
  switch (message) {
    case BM_CLICK:
      // A disabled parent also blocks the click, as for an owner that is disabled while a modal
      // dialog runs.
      if (!w->enabled || !IsWindowEnabled(w->parent)) return 0;
      SetFocus(window);
      // Moving the focus sends messages whose handlers may destroy the button, so it is checked
      // again before the parent is told.
      if (IsWindow(window)) NotifyParent(*WindowFromHandle(window), BN_CLICKED);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) return ButtonProc(window, BM_CLICK, 0, 0);
      return 0;
    case BM_SETSTYLE:
      // Replaces only the button type and keeps all other style bits. The dialog code sends this
      // message to move the default button mark.
      w->style = (w->style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK);
      Notify(window, WindowChange::kStyle);
      return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    Window* w = WindowFromHandle(window);
    // The static owns the icon that the dialog code stored in it and frees it here. Clearing the
    // handle afterwards prevents a second release.
    if (w->icon != gdi::HICON{}) gdi::DestroyIcon(w->icon);
    w->icon = gdi::HICON{};
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT ListBoxProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = WindowFromHandle(list);
  const int count = static_cast<int>(w->items.size());
  // Sign extension turns a wParam of 0xFFFF into -1, so the usual "no item" value fails the range
  // check below.
  const int index = static_cast<std::int16_t>(wParam);
  const bool valid = index >= 0 && index < count;
  switch (message) {
    case WM_CREATE:
      // The font height comes first because MeasureItem offers the current height to the parent as
      // the default. Fixed-height lists ask once, here; variable ones ask again for each inserted
      // item.
      w->itemHeight = FontHeight(*w);
      if (w->style & LBS_OWNERDRAWFIXED) w->itemHeight = MeasureItem(*w, 0, 0);
      return 0;
    case WM_SETFONT:
      DefWindowProc(list, message, wParam, lParam);
      // Owner-drawn lists keep their height, since it is the parent's to decide and not the
      // font's.
      if (!OwnerDrawn(*WindowFromHandle(list))) WindowFromHandle(list)->itemHeight = FontHeight(*WindowFromHandle(list));
      return 0;
    case LB_ADDSTRING: return InsertItem(list, -1, lParam);
    case LB_INSERTSTRING: return InsertItem(list, index, lParam);
    case LB_DELETESTRING:
      if (!valid) return LB_ERR;
      w->items.erase(w->items.begin() + index);
      // Deleting the selected item clears the selection. Deleting one before it moves the index
      // down, so that with item 5 selected, removing item 2 leaves 4, the same item.
      if (w->selection == index) w->selection = -1;
      else if (w->selection > index) --w->selection;
      // With fewer items the old top index may lie beyond the new limit and would leave empty
      // space at the bottom.
      w->topIndex = std::min(w->topIndex, MaxTopIndex(*w));
      Notify(list, WindowChange::kItems);
      InvalidateRect(list, nullptr, true);
      // The count was read before the erase, so this is the number of items left.
      return count - 1;
    case LB_RESETCONTENT:
      w->items.clear();
      w->selection = -1;
      w->topIndex = 0;
      Notify(list, WindowChange::kItems);
      InvalidateRect(list, nullptr, true);
      return 0;
    case LB_SETCURSEL:
      // Clearing the selection answers LB_ERR even though it works, so the result does not tell it
      // apart from a bad index.
      if (index == -1 || wParam == 0xFFFF) {
        Select(list, -1);
        return LB_ERR;
      }
      if (!valid) return LB_ERR;
      Select(list, index);
      return index;
    case LB_GETCURSEL: return w->selection >= 0 ? w->selection : LB_ERR;
    case LB_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!valid || !buffer) return LB_ERR;
      const std::string& text = w->items[static_cast<std::size_t>(index)].text;
      // Copies the terminating zero as well. The caller's buffer needs one byte more than
      // LB_GETTEXTLEN returns.
      std::memcpy(buffer, text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN: return valid ? static_cast<LRESULT>(w->items[static_cast<std::size_t>(index)].text.size()) : LB_ERR;
    case LB_GETCOUNT: return count;
    case LB_GETITEMDATA: return valid ? static_cast<LRESULT>(w->items[static_cast<std::size_t>(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid) return LB_ERR;
      w->items[static_cast<std::size_t>(index)].data = static_cast<std::uint32_t>(lParam);
      return 0;
    case LB_GETTOPINDEX: return w->topIndex;
    case LB_SETTOPINDEX:
      if (!valid) return LB_ERR;
      SetTopIndex(list, index);
      return 0;
    case LB_GETITEMRECT: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      return rect && ItemRect(list, index, *rect) ? 1 : LB_ERR;
    }
    case LB_SETITEMHEIGHT:
      if (Variable(*w)) {
        if (!valid) return LB_ERR;
        // A height of 0 makes the item fall back to the list's common height, as HeightOf ignores
        // it.
        w->items[static_cast<std::size_t>(index)].height = LOWORD(lParam);
      } else {
        w->itemHeight = LOWORD(lParam);
      }
      Notify(list, WindowChange::kItems);
      InvalidateRect(list, nullptr, true);
      return 0;
    case LB_GETITEMHEIGHT:
      if (Variable(*w) && valid) return HeightOf(*w, index);
      return w->itemHeight;
    case WM_LBUTTONDOWN: ClickItem(list, lParam, false); return 0;
    case WM_LBUTTONDBLCLK: ClickItem(list, lParam, true); return 0;
    case WM_KEYDOWN: KeyInList(list, wParam); return 0;
    case WM_VSCROLL: {
      const int top = w->topIndex;
      switch (wParam) {
        case SB_LINEUP: SetTopIndex(list, top - 1); break;
        case SB_LINEDOWN: SetTopIndex(list, top + 1); break;
        case SB_PAGEUP: SetTopIndex(list, top - 4); break;
        case SB_PAGEDOWN: SetTopIndex(list, top + 4); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetTopIndex(list, LOWORD(lParam)); break;
        case SB_TOP: SetTopIndex(list, 0); break;
        // The count is past any valid top index on purpose; SetTopIndex reduces it to the last
        // useful position.
        case SB_BOTTOM: SetTopIndex(list, count); break;
        default: break;
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      DrawItemNow(list, count == 0 ? -1 : std::max(w->selection, 0), ODA_FOCUS);
      // Drawing may have reached the parent, so the list is looked up again before the
      // notification.
      if ((w = WindowFromHandle(list)) && (w->style & LBS_NOTIFY)) {
        NotifyParent(*w, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      }
      return 0;
    case WM_PAINT: PaintList(list); return 0;
    default: return DefWindowProc(list, message, wParam, lParam);
  }
}

}  // namespace internal

int ListBoxAddString(HWND list, std::string_view ansi) {
  // A string_view need not end in a zero, while the message expects a C string. The copy lives
  // until SendMessage has returned, which is long enough because the list stores its own text.
  const std::string text(ansi);
  return static_cast<int>(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void ListBoxResetContent(HWND list) { SendMessage(list, LB_RESETCONTENT); }

int ListBoxSetCurSel(HWND list, int index) {
  return static_cast<int>(SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index)));
}

int ListBoxGetCurSel(HWND list) {
  // A window that no longer exists gives LB_ERR, the same answer as an empty selection.
  return IsWindow(list) ? static_cast<int>(SendMessage(list, LB_GETCURSEL)) : static_cast<int>(LB_ERR);
}

int ListBoxGetCount(HWND list) { return static_cast<int>(SendMessage(list, LB_GETCOUNT)); }

std::string ListBoxGetText(HWND list, int index) {
  const Window* w = FindWindow(list);
  // Reads the Window directly instead of sending LB_GETTEXT, so no buffer has to be sized. Other
  // window classes and bad indexes give an empty string.
  if (!w || w->windowClass != WindowClass::kListBox || index < 0 || index >= static_cast<int>(w->items.size())) {
    return {};
  }
  return w->items[static_cast<std::size_t>(index)].text;
}

bool ListBoxGetItemRect(HWND list, int index, RECT& rect) { return ItemRect(list, index, rect); }

int ListBoxItemFromPoint(HWND list, int x, int y) {
  const Window* w = FindWindow(list);
  RECT client;
  if (!w || !GetClientRect(list, client) || x < 0 || x >= client.right || y < 0 || y >= client.bottom) return -1;
  for (int i = w->topIndex; i < static_cast<int>(w->items.size()); ++i) {
    RECT item;
    ItemRect(list, i, item);
    // The bottom edge belongs to the next item, so a point on a boundary matches exactly one.
    // Space below the last item gives -1.
    if (y >= item.top && y < item.bottom) return i;
  }
  return -1;
}

int ListBoxMaxTopIndex(HWND list) {
  const Window* w = FindWindow(list);
  return w ? MaxTopIndex(*w) : 0;
}

bool IsDefaultPushButton(HWND button) {
  const Window* w = FindWindow(button);
  return w && w->windowClass == WindowClass::kButton && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

}  // namespace platform::user
