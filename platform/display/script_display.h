// The script backend: no display at all. It plays an ordered UI script (ui_script.h): each message
// box, dialog and file dialog that the program shows must be the one the script expects next, and
// is answered as the script says; actions (clicks, selections, keys, closing) are done when the
// program next looks for input, or at the after-th look. Everything shown and drawn goes into a
// transcript.
//
// A mismatch is reported once, with the step expected and what came instead, on standard error and
// in the transcript; from then on the backend only winds the program down: message boxes answer
// Cancel or No, file dialogs are cancelled, modal dialogs are closed.
#pragma once

#include <string>
#include <vector>

#include "platform/display/ui_script.h"
#include "platform/gdi/draw_op.h"
#include "platform/user/display_backend.h"

namespace platform::display {

struct DrawRecord {
  user::HWND window = user::kNoWindow;
  std::string windowName;  // "dialog 10303", "control 12036/1015"
  gdi::DrawOp op;
};

class ScriptDisplay final : public user::DisplayBackend {
 public:
  explicit ScriptDisplay(UiScript script);
  ~ScriptDisplay() override;

  std::string_view Name() const override { return "script"; }
  gdi::SIZE ScreenSize() const override { return {script_.screenWidth, script_.screenHeight}; }

  int ShowMessageBox(const user::MessageBoxRequest& request) override;
  user::FileDialogAnswer ShowFileDialog(const user::FileDialogRequest& request) override;
  void WindowCreated(user::HWND window) override;
  void WindowChanged(user::HWND window, user::WindowChange what) override;
  void WindowDestroyed(user::HWND window) override;
  void Drawn(user::HWND window, const gdi::DrawOp& op) override;
  void CursorChanged(user::CursorKind shape) override;
  void Poll() override { Look(false); }
  void WaitForInput(user::HWND modal) override { Look(true, modal); }

  // The first mismatch, "" while the script holds. After Finish, steps that never came count too.
  const std::string& Failure() const { return failure_; }
  // Ends the script: steps left over are a mismatch. Writes the transcript file if the script
  // names one. Returns Failure().
  const std::string& Finish();
  bool Finished() const { return next_ >= script_.steps.size(); }

  const std::vector<std::string>& Transcript() const { return transcript_; }
  const std::vector<DrawRecord>& Draws() const { return draws_; }
  // The drawing operations of one window, in order.
  std::vector<gdi::DrawOp> DrawsOf(user::HWND window) const;
  // How often the program has looked for input.
  long Looks() const { return looks_; }

 private:
  const Step* Head() const { return next_ < script_.steps.size() ? &script_.steps[next_] : nullptr; }
  void Consume();
  void Mismatch(const std::string& came);
  void Note(const std::string& line) { transcript_.push_back(line); }
  void RunChecks();
  void Look(bool blocking, user::HWND modal = user::kNoWindow);
  user::HWND Target(const Step& step) const;
  bool Act(const Step& step, user::HWND dialog);
  void WindDown(user::HWND modal);

  UiScript script_;
  std::size_t next_ = 0;
  long looksAtHead_ = 0;
  long looks_ = 0;
  std::string failure_;
  bool finished_ = false;
  user::HWND currentDialog_ = user::kNoWindow;
  std::vector<std::string> transcript_;
  std::vector<DrawRecord> draws_;
  std::vector<std::pair<user::HWND, int>> windDown_;
};

}  // namespace platform::display
