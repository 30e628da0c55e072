// AskOpenFileName and AskSaveFileName on both paths: the companion library's 32-bit dialogs (long
// names, reached through the services table it is handed) and the 16-bit common dialogs.
#include "fs/dialogs/file_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fs/thirty_two_bit_services.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"
#include "tests/support/test_machine.h"

namespace fs {
namespace {

using platform::host::SystemKind;
namespace user = platform::user;

// A chooser that remembers what it was asked and picks a host file.
class Chooser final : public user::DisplayBackend {
 public:
  std::string_view Name() const override { return "chooser"; }
  // Keeps the text for the test to look at and answers Yes, so that an overwrite question lets the
  // save go on.
  int ShowMessageBox(const user::MessageBoxRequest& request) override {
    boxes.push_back(std::string(request.text));
    return user::IDYES;
  }
  user::FileDialogAnswer ShowFileDialog(const user::FileDialogRequest& request) override {
    asked.push_back(request);
    // An empty answer plays the user who cancels: the default-constructed reply carries no path.
    if (answer.empty()) return {};
    return {user::FileDialogAnswer::Kind::kHostPath, answer};
  }
  std::string answer;
  std::vector<user::FileDialogRequest> asked;
  std::vector<std::string> boxes;
};


// A test machine with a staging folder, one long-named file to pick and a Chooser as its display.
// The library has to be copied before the services are set up from that folder.
struct Machine : tests::TestMachine {
  Machine(SystemKind kind, bool companion) : TestMachine(kind) {
    std::filesystem::create_directories(Host("TEMP/QARSTAGE"));
    if (companion) std::filesystem::copy_file(UQARN_COMPANION_PATH, Host("TEMP/QARSTAGE/UQARN32.DLL"));
    Write("Program Files/Editor/Edit Plus.exe", "MZ");
    SetUp32BitServices("C:\\TEMP\\QARSTAGE");
    auto backend = std::make_unique<Chooser>();
    // The plain pointer is taken before the move gives the Chooser away; it is good until the
    // destructor installs no display.
    chooser = backend.get();
    user::InstallDisplay(std::move(backend));
  }
  ~Machine() {
    user::InstallDisplay(nullptr);
    Release32BitServices();
  }
  Chooser* chooser = nullptr;
};

// The literal's own closing NUL is the empty string that ends the list.
const char kFilter[] = "All Files (*.*)\0*.*\0";

TEST(FileDialogsTest, TheCompanionGivesLongNamesOnThe32BitPath) {
  Machine machine(SystemKind::kWinNt, true);
  ASSERT_TRUE(Services32().companion.getOpenFileName32);
  // The backend answers with a host path; the dialog has to turn it back into a DOS path for the
  // buffer.
  machine.chooser->answer = machine.Host("Program Files/Editor/Edit Plus.exe").string();
  char file[260] = "";
  EXPECT_EQ(AskOpenFileName(user::kNoWindow, "Select the file you want to update", file, kFilter, "C:\\Program Files"), 1);
  EXPECT_STREQ(file, "C:\\Program Files\\Editor\\Edit Plus.exe");
  ASSERT_EQ(machine.chooser->asked.size(), 1u);
  const user::FileDialogRequest& asked = machine.chooser->asked[0];
  EXPECT_TRUE(asked.longNames);
  EXPECT_EQ(asked.title, "Select the file you want to update");
  EXPECT_EQ(asked.filters, (std::vector<std::pair<std::string, std::string>>{{"All Files (*.*)", "*.*"}}));
  EXPECT_EQ(asked.initialDir, "C:\\Program Files");

  // Saving over the file asks first (answered Yes here); an empty title is the default one.
  std::strcpy(file, "Edit Plus.exe");
  // The chooser still answers with the same existing file, so the save has something to replace.
  EXPECT_EQ(AskSaveFileName(user::kNoWindow, "", file, kFilter, ""), 1);
  EXPECT_EQ(machine.chooser->asked.back().title, "Save As");
  EXPECT_EQ(machine.chooser->asked.back().fileName, "Edit Plus.exe");
  // The boxes of both dialogs are collected in one list, so a count of one also shows that opening
  // the file asked nothing.
  ASSERT_EQ(machine.chooser->boxes.size(), 1u);
  EXPECT_NE(machine.chooser->boxes[0].find("already exists"), std::string::npos);
}

TEST(FileDialogsTest, The16BitWayGivesShortNames) {
  // Two ways onto the 16-bit path: a system that does not use the 32-bit services although the
  // library lies there, and one that would use them but has no library.
  for (const auto& [kind, companion] : {std::pair{SystemKind::kWin31, true}, std::pair{SystemKind::kWinNt, false}}) {
    Machine machine(kind, companion);
    machine.chooser->answer = machine.Host("Program Files/Editor/Edit Plus.exe").string();
    char file[260] = "";
    EXPECT_EQ(AskOpenFileName(user::kNoWindow, "Select File", file, kFilter, ""), 1);
    EXPECT_EQ(std::string(file).find(' '), std::string::npos) << file;  // 8.3 names only
    // A search held to position 0 is a test for a prefix: the path must start at the drive's root.
    EXPECT_EQ(std::string(file).rfind("C:\\", 0), 0u) << file;
    ASSERT_EQ(machine.chooser->asked.size(), 1u);
    EXPECT_FALSE(machine.chooser->asked[0].longNames);
    // Cancelled: 0, the buffer unchanged.
    machine.chooser->answer.clear();
    // By now the buffer holds the path chosen above, which must outlast the cancelled dialog.
    const std::string before = file;
    EXPECT_EQ(AskOpenFileName(user::kNoWindow, "Select File", file, kFilter, ""), 0);
    EXPECT_EQ(before, file);
  }
}

}  // namespace
}  // namespace fs
