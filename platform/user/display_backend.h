// The seam between the window system and whatever shows it: a real display (fltk), a terminal, or
// nothing at all (script, unattended).
//
// The window system keeps every window, control and message itself; a backend only shows what it is
// told and turns the person's input into queued messages. Exactly one backend is in force at a time.
// Until one is installed the unattended backend answers: message boxes and dialogs take their
// default button, file dialogs are cancelled, and everything shown is written to standard error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/user/window_handle.h"

namespace platform::user {

struct MessageBoxRequest {
  HWND owner = kNoWindow;
  std::string_view text;     // ANSI
  std::string_view caption;  // ANSI
  unsigned style = 0;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;

  // A short name for messages and transcripts: "unattended", "script", "fltk".
  virtual std::string_view Name() const = 0;

  // Shows a message box modally and returns the command of the button chosen.
  virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
};

// The backend in force (the unattended one until another is installed).
DisplayBackend& CurrentDisplay();
// Installs a backend; nullptr goes back to the unattended one. Returns the one replaced.
std::unique_ptr<DisplayBackend> InstallDisplay(std::unique_ptr<DisplayBackend> backend);

// The backend of runs with nobody to answer: every choice is the default one, logged to stderr.
std::unique_ptr<DisplayBackend> MakeUnattendedDisplay();

// One line that describes a message box, as the unattended and script backends log it.
std::string DescribeMessageBox(const MessageBoxRequest& request);

}  // namespace platform::user
