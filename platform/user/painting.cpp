// Update rectangles, paint messages and device contexts.
#include "platform/user/painting.h"

#include <map>
#include <memory>

#include "platform/user/display_backend.h"
#include "platform/user/window_procs.h"

namespace platform::user {
namespace {

// Where a device context of a window draws: the window's picture and the display.
class WindowSurface final : public gdi::DrawTarget {
 public:
  explicit WindowSurface(HWND window) : window_(window) {}
  // The window is looked up again for each operation, so a context that outlives its window draws
  // nothing. The picture takes the operation before the display hears of it, so a backend that
  // reads the window inside Drawn already finds it there.
  void Draw(const gdi::DrawOp& op) override {
    Window* w = WindowFromHandle(window_);
    if (!w) return;
    w->picture.Add(op);
    CurrentDisplay().Drawn(window_, op);
  }
  HWND Owner() const { return window_; }

 private:
  HWND window_;
};

// Keyed by the number of the device context. The map owns the surfaces through pointers, so the
// object handed to CreateDrawingContext keeps its address when MakeDC moves the ownership in here.
std::map<std::uint16_t, std::unique_ptr<WindowSurface>>& Surfaces() {
  static std::map<std::uint16_t, std::unique_ptr<WindowSurface>> surfaces;
  return surfaces;
}

// The window must exist, since its font is read without a check; BeginPaint and GetDC look it up
// first.
gdi::HDC MakeDC(HWND window) {
  auto surface = std::make_unique<WindowSurface>(window);
  const gdi::HDC dc = gdi::CreateDrawingContext(*surface);
  gdi::SelectObject(dc, FindWindow(window)->font);
  Surfaces()[static_cast<std::uint16_t>(dc)] = std::move(surface);
  return dc;
}

// Both the number and the owner must match, so a context can be given back only through the window
// it was made for. The context is deleted before the surface that it draws to.
bool FreeDC(HWND window, gdi::HDC dc) {
  auto& surfaces = Surfaces();
  const auto found = surfaces.find(static_cast<std::uint16_t>(dc));
  if (found == surfaces.end() || found->second->Owner() != window) return false;
  gdi::DeleteDrawingContext(dc);
  surfaces.erase(found);
  return true;
}

void Erase(Window& w, const RECT& area) {
  gdi::DrawOp op;
  op.kind = gdi::DrawKind::kErase;
  op.rect = area;
  w.picture.Erase(area);
  CurrentDisplay().Drawn(w.handle, op);
}

// Depth first. A hidden window ends the search below it, even for children marked visible. A
// window that fails the filter is still searched, because the filter may be one of its
// descendants.
HWND FindToPaint(HWND window, HWND filter) {
  const Window* w = FindWindow(window);
  if (!w || !w->visible) return kNoWindow;
  if (w->invalid && (filter == kNoWindow || filter == window)) return window;
  for (HWND child : w->children) {
    if (const HWND found = FindToPaint(child, filter); found != kNoWindow) return found;
  }
  return kNoWindow;
}

}  // namespace

namespace internal {
// DestroyWindow calls this for each window it removes, which frees the contexts that were never
// released.
void ForgetPainting(HWND window) {
  auto& surfaces = Surfaces();
  for (auto it = surfaces.begin(); it != surfaces.end();) {
    if (it->second->Owner() == window) {
      gdi::DeleteDrawingContext(gdi::HDC{it->first});
      it = surfaces.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace internal

bool InvalidateRect(HWND window, const RECT* rect, bool erase) {
  Window* w = WindowFromHandle(window);
  if (!w || w->windowClass == WindowClass::kDesktop) return false;
  RECT client;
  GetClientRect(window, client);
  const RECT area = rect ? gdi::IntersectRect(*rect, client) : client;
  // A given rectangle that misses the client area changes nothing. A null one goes on even if the
  // client area is empty, so the window still becomes due for painting.
  if (area.IsEmpty() && rect) return true;
  // One box covers all that is due: {0, 0, 10, 10} followed by {50, 50, 60, 60} gives {0, 0, 60,
  // 60}. The old box counts only while the window is invalid.
  w->updateRect = w->invalid ? gdi::UnionRect(w->updateRect, area) : area;
  w->invalid = true;
  // Once asked for, erasing stays due until the window is validated, even if later calls do not
  // ask for it.
  w->erase = w->erase || erase;
  for (HWND child : w->children) {
    const Window* c = FindWindow(child);
    if (!c) continue;
    // From the parent's client coordinates to the child's: with the child at left 20 and a border
    // of 1, x = 30 becomes 30 - 20 - 1 = 9.
    const RECT inChild = gdi::OffsetRect(area, -c->rect.left - ClientOffset(child).x, -c->rect.top - ClientOffset(child).y);
    RECT childClient;
    GetClientRect(child, childClient);
    if (!gdi::IntersectRect(inChild, childClient).IsEmpty()) InvalidateRect(child, &inChild, erase);
  }
  return true;
}

// Takes the whole window as painted, whatever rectangle is given.
bool ValidateRect(HWND window, const RECT* /*rect*/) {
  Window* w = WindowFromHandle(window);
  if (!w) return false;
  w->invalid = false;
  w->erase = false;
  w->updateRect = {};
  return true;
}

bool UpdateWindow(HWND window) {
  const Window* w = FindWindow(window);
  if (!w) return false;
  if (w->invalid && IsWindowVisible(window)) SendMessage(window, WM_PAINT, 0, 0);
  // A copy, because a child's paint procedure may create or destroy windows and so change the
  // list.
  const std::vector<HWND> children = w->children;
  for (HWND child : children) UpdateWindow(child);
  CurrentDisplay().Flush();
  return true;
}

gdi::HDC BeginPaint(HWND window, PAINTSTRUCT& paint) {
  Window* w = WindowFromHandle(window);
  if (!w) return gdi::HDC{};
  paint = {};
  if (w->invalid) {
    paint.rcPaint = w->updateRect;
  } else {
    GetClientRect(window, paint.rcPaint);
  }
  // Must come before ValidateRect, which clears the erase flag and the update rectangle. As the
  // erasing is done here, fErase stays false.
  if (w->erase) Erase(*w, paint.rcPaint);
  ++w->paints;
  ValidateRect(window, nullptr);
  paint.hdc = MakeDC(window);
  return paint.hdc;
}

bool EndPaint(HWND window, const PAINTSTRUCT& paint) { return FreeDC(window, paint.hdc); }

gdi::HDC GetDC(HWND window) {
  if (!FindWindow(window)) return gdi::HDC{};
  return MakeDC(window);
}

int ReleaseDC(HWND window, gdi::HDC dc) {
  if (!FreeDC(window, dc)) return 0;
  CurrentDisplay().Flush();
  return 1;
}

// Goes through the top-level windows in creation order, so of two that are due the older one is
// painted first.
HWND WindowToPaint(HWND filter) {
  for (HWND top : TopLevelWindows()) {
    if (const HWND found = FindToPaint(top, filter); found != kNoWindow) return found;
  }
  return kNoWindow;
}

}  // namespace platform::user
