// A display for runs where anything may go wrong: it answers every box and file dialog as a person
// who wants the update would, whatever comes and in whatever order, and notes what it was shown.
// The file dialogs get the target and the output path, the question about keeping a copy gets the
// mode's answer, replacing a file is confirmed, and every other box takes its default button (so
// the patch engine's assertion box goes on rather than ending the program).
#pragma once

#include <string>
#include <vector>

#include "platform/user/display_backend.h"

namespace tests::update_e2e {

class AnsweringDisplay final : public platform::user::DisplayBackend {
 public:
  AnsweringDisplay(std::string openAnswer, std::string saveAnswer, bool keepCopy)
      : open_(std::move(openAnswer)), save_(std::move(saveAnswer)), keep_(keepCopy) {}

  std::string_view Name() const override { return "answering"; }
  int ShowMessageBox(const platform::user::MessageBoxRequest& request) override;
  platform::user::FileDialogAnswer ShowFileDialog(const platform::user::FileDialogRequest& request) override;

  const std::vector<std::string>& Shown() const { return shown_; }

 private:
  std::string open_, save_;
  bool keep_;
  std::vector<std::string> shown_;
};

}  // namespace tests::update_e2e
