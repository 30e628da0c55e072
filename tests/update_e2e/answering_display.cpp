// The answering display; see answering_display.h.
#include "tests/update_e2e/answering_display.h"

#include "platform/user/message_box.h"

namespace tests::update_e2e {

namespace user = platform::user;

int AnsweringDisplay::ShowMessageBox(const user::MessageBoxRequest& request) {
  shown_.push_back(user::DescribeMessageBox(request));
  const std::string_view text = request.text;
  // Tested first, so a text holding both phrases gets the keep_ answer rather than a plain yes;
  // the match is case-sensitive.
  if (text.find("keep a copy") != std::string_view::npos) return keep_ ? user::IDYES : user::IDNO;
  if (text.find("already exists") != std::string_view::npos) return user::IDYES;
  return user::DefaultButtonOf(request.style);
}

user::FileDialogAnswer AnsweringDisplay::ShowFileDialog(const user::FileDialogRequest& request) {
  shown_.push_back(user::DescribeFileDialog(request));
  user::FileDialogAnswer answer;
  answer.kind = user::FileDialogAnswer::Kind::kDosPath;
  // Only request.save picks the path: title, filter and initial folder play no part, and a dialog
  // shown again gets the same path again.
  answer.path = request.save ? save_ : open_;
  return answer;
}

}  // namespace tests::update_e2e
