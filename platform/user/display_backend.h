// The seam between the window system and whatever shows it: a real display (fltk), a terminal, or
// nothing at all (script, unattended).
//
// The window system keeps every window, control and message itself; a backend only shows what it is
// told and turns the person's input into queued messages (a click on a push button becomes BM_CLICK
// posted to that button, a click on a list item WM_LBUTTONDOWN posted to the list, the frame's close
// box WM_CLOSE posted to the dialog). Exactly one backend is in force at a time. Until one is
// installed the unattended backend answers: message boxes and dialogs take their default button,
// file dialogs are cancelled, and everything shown is written to standard error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gdi/draw_op.h"
#include "platform/gdi/font_metrics.h"
#include "platform/user/window_handle.h"

namespace platform::user {

struct MessageBoxRequest {
  HWND owner = kNoWindow;
  std::string_view text;     // ANSI
  std::string_view caption;  // ANSI
  unsigned style = 0;
};

struct FileDialogRequest {
  bool save = false;
  HWND owner = kNoWindow;
  std::string title;           // ANSI, never empty ("Open" and "Save As" stand in for none)
  std::vector<std::pair<std::string, std::string>> filters;  // ANSI description, pattern ("*.txt;*.doc")
  std::string initialDir;      // ANSI DOS path; the host folder below
  std::string initialDirHost;  // UTF-8 host path of that folder
  std::string fileName;        // ANSI: the proposed name
  bool longNames = true;       // the 32-bit dialog; false: the 16-bit one, which shows 8.3 names
};

// What the person chose: nothing (cancelled), a DOS path (script answers) or a host path (a real
// file chooser). The common dialog turns either into the path it returns.
struct FileDialogAnswer {
  enum class Kind { kCancelled, kDosPath, kHostPath } kind = Kind::kCancelled;
  std::string path;  // ANSI for a DOS path, UTF-8 for a host path
};

enum class WindowChange : std::uint8_t {
  kText, kRect, kVisible, kEnabled, kFont, kItems, kSelection, kScroll, kFocus, kStyle,
};

enum class CursorKind : std::uint8_t { kArrow, kWait };

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;

  // A short name for messages and transcripts: "unattended", "script", "fltk".
  virtual std::string_view Name() const = 0;
  // The screen's size in pixels.
  virtual gdi::SIZE ScreenSize() const { return {1024, 768}; }
  // How text is measured on this display; the fixed model unless the backend draws real text.
  virtual gdi::FontMetrics& Metrics() { return gdi::ModelFontMetrics(); }

  // Shows a message box modally and returns the command of the button chosen.
  virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
  // Shows an open or save dialog modally. A backend without file dialogs cancels them.
  virtual FileDialogAnswer ShowFileDialog(const FileDialogRequest& /*request*/) { return {}; }

  // What the window system tells the display. A window is created hidden, with its children
  // created after it; changes follow as they happen; destruction comes before the window goes.
  virtual void WindowCreated(HWND /*window*/) {}
  virtual void WindowChanged(HWND /*window*/, WindowChange /*what*/) {}
  virtual void WindowDestroyed(HWND /*window*/) {}
  // Every drawing operation, in the window's client coordinates, as it is made.
  virtual void Drawn(HWND /*window*/, const gdi::DrawOp& /*op*/) {}
  // Drawing made outside a paint message (GetDC) should be seen now.
  virtual void Flush() {}
  virtual void CursorChanged(CursorKind /*shape*/) {}

  // The queue holds nothing that PeekMessage wants: turn waiting input into messages, without
  // blocking. Every look for input passes here, so that a script can act after the k-th look.
  virtual void Poll() {}
  // A modal loop (of `modal`, or of no window) has nothing to do: post at least one message, or
  // block until the person does something. A backend that takes no input ends the dialog with
  // IDCANCEL (and a loop of no window with WM_QUIT).
  virtual void WaitForInput(HWND modal);
};

// The backend in force (the unattended one until another is installed).
DisplayBackend& CurrentDisplay();
// Installs a backend; nullptr goes back to the unattended one. Returns the one replaced. The font
// metrics of the backend are installed with it.
std::unique_ptr<DisplayBackend> InstallDisplay(std::unique_ptr<DisplayBackend> backend);

// The backend of runs with nobody to answer: every choice is the default one, logged to stderr.
std::unique_ptr<DisplayBackend> MakeUnattendedDisplay();

// One line that describes a message box, as the unattended and script backends log it.
std::string DescribeMessageBox(const MessageBoxRequest& request);
// One line that describes a file dialog.
std::string DescribeFileDialog(const FileDialogRequest& request);
// A window as "dialog 10303" or "control 10303/1450" (template and control ids), for messages.
std::string DescribeWindow(HWND window);

}  // namespace platform::user
