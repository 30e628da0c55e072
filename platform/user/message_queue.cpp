// The message queue.
#include "platform/user/message_queue.h"

#include <deque>

#include "platform/kernel/system_info.h"
#include "platform/user/display_backend.h"
#include "platform/user/painting.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

// Holds the program's one queue of posted messages, with quitting kept beside it as a flag, and
// feeds message loops from it. A look for input tries posted messages, then quit, then painting,
// so the later kinds surface only when nothing earlier matches. Dispatching sends the message to
// its window and settles paint requests left unanswered.
struct Queue {
  std::deque<MSG> messages;
  bool quit = false;
  int exitCode = 0;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter != kNoWindow && m.hwnd != filter) return false;
  // A range of 0 to 0 means no range limit, not just message 0.
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool TakePosted(MSG& out, HWND filter, UINT first, UINT last, bool remove) {
  auto& messages = TheQueue().messages;
  for (auto it = messages.begin(); it != messages.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    out = *it;
    // Erasing invalidates the iterator, so the loop must end here.
    if (remove) messages.erase(it);
    return true;
  }
  return false;
}

}  // namespace

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != kNoWindow && !IsWindow(window)) return false;
  MSG m;
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = kernel::GetTickCount();
  TheQueue().messages.push_back(m);
  return true;
}

void PostQuitMessage(int exitCode) {
  // Being a flag, quit cannot overtake messages already posted; a repeated call just replaces the
  // exit code.
  TheQueue().quit = true;
  TheQueue().exitCode = exitCode;
}

bool PeekMessage(MSG& message, HWND filter, UINT first, UINT last, UINT flags) {
  const bool remove = (flags & PM_REMOVE) != 0;
  if (TakePosted(message, filter, first, last, remove)) return true;
  // Polling may post messages, hence the second search.
  CurrentDisplay().Poll();
  if (TakePosted(message, filter, first, last, remove)) return true;
  Queue& queue = TheQueue();
  // A window filter holds quit back, but a message range does not.
  if (queue.quit && filter == kNoWindow) {
    message = {};
    message.message = WM_QUIT;
    message.wParam = static_cast<WPARAM>(queue.exitCode);
    if (remove) queue.quit = false;
    return true;
  }
  // WM_PAINT is made on demand and never queued, so PM_REMOVE does not clear it.
  if (first == 0 && last == 0 ? true : (WM_PAINT >= first && WM_PAINT <= last)) {
    if (const HWND window = WindowToPaint(filter); window != kNoWindow) {
      message = {};
      message.hwnd = window;
      message.message = WM_PAINT;
      message.time = kernel::GetTickCount();
      return true;
    }
  }
  return false;
}

bool TranslateMessage(const MSG& /*message*/) { return false; }

LRESULT DispatchMessage(const MSG& message) {
  const Window* w = FindWindow(message.hwnd);
  if (!w || message.hwnd == kNoWindow) return 0;
  const unsigned paints = w->paints;
  const LRESULT result = SendMessage(message.hwnd, message.message, message.wParam, message.lParam);
  // The handler may have destroyed the window, so the earlier pointer must not be reused.
  w = FindWindow(message.hwnd);
  // An unchanged paint count means the handler did not paint; validating stops the same WM_PAINT
  // from returning endlessly.
  if (message.message == WM_PAINT && w && w->paints == paints) ValidateRect(message.hwnd, nullptr);
  return result;
}

std::size_t QueuedMessageCount() { return TheQueue().messages.size(); }

void ClearMessageQueue() {
  TheQueue().messages.clear();
  TheQueue().quit = false;
}

}  // namespace platform::user
