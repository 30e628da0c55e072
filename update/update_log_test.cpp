/*
 * Runs the update log against simulated machines and checks the text it leaves beside the target.
 * Each test begins a log and, in most steps, ends it, then reads the file back and splits it into
 * lines, so both the wording and the exact line count are fixed. The machines differ in the
 * simulated system and in whether the companion library is present, which decides whether date
 * lines appear. The log keeps its state between calls, so the begin and end calls of a run must
 * come in that order.
 */
#include "update/update_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "fs/thirty_two_bit_services.h"
#include "tests/support/test_machine.h"

namespace update {
namespace {

using platform::host::SystemKind;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // An empty line is kept as an empty string: "A", CR LF, CR LF gives "A" and "". Text after the
  // last CR LF would leave start short of the size and fail the check below.
  for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

// A machine with one file that has a version resource and one that has none. The companion library
// is staged only on request, and before the 32-bit services are set up from that folder.
class LogMachine : public tests::TestMachine {
 public:
  LogMachine(SystemKind kind, bool companion) : TestMachine(kind) {
    std::filesystem::create_directories(Host("TEMP/STAGE"));
    if (companion) std::filesystem::copy_file(UQARN_COMPANION_PATH, Host("TEMP/STAGE/UQARN32.DLL"));
    std::filesystem::create_directories(Host("APP"));
    std::filesystem::copy_file("/usr/x86_64-w64-mingw32/lib/zlib1.dll", Host("APP/ZLIB1.DLL"));
    Write("APP/NEW.DLL", "no version");
    fs::SetUp32BitServices("C:\\TEMP\\STAGE");
  }
  // Runs before the base class is destroyed, so the services are released while the simulated
  // machine still exists.
  ~LogMachine() { fs::Release32BitServices(); }
};

TEST(UpdateLog, ASuccessfulUpdateWithVersionsAndDates) {
  LogMachine machine(SystemKind::kWinNt, true);
  BeginUpdateLog("C:\\APP\\ZLIB1.DLL");
  EndUpdateLog("C:\\APP\\NEW.DLL", true);
  const auto lines = LinesOf(machine.Read("APP/uqarnlog.txt"));
  // Seven lines from the beginning and seven from the end; the new file has no version line, but a
  // blank line and the verdict follow its dates.
  ASSERT_EQ(lines.size(), 14u) << machine.Read("APP/uqarnlog.txt");
  // The stamp is 24 characters: three-letter day and month, two-digit date, eight for the time,
  // four for the year, and four spaces.
  EXPECT_EQ(lines[0].size(), 24u + std::string(" Beginning update.").size());
  EXPECT_EQ(lines[0].substr(24), " Beginning update.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Original File Info...");
  EXPECT_EQ(lines[3], "File Path: C:\\APP\\ZLIB1.DLL");
  EXPECT_EQ(lines[4].rfind("Version: 1, 2, 13, ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5].rfind("Creation Date: ", 0), 0u);
  EXPECT_EQ(lines[6].rfind("Modification Date: ", 0), 0u);
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "New File Info...");
  EXPECT_EQ(lines[9], "File Path: C:\\APP\\NEW.DLL");  // no version resource: no version line
  EXPECT_EQ(lines[10].rfind("Creation Date: ", 0), 0u);
  EXPECT_EQ(lines[11].rfind("Modification Date: ", 0), 0u);
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13], "Update was successful.");
}

TEST(UpdateLog, WithoutThirtyTwoBitServicesThereAreNoDates) {
  LogMachine machine(SystemKind::kWin31, false);
  BeginUpdateLog("C:\\APP\\ZLIB1.DLL");
  EndUpdateLog("C:\\APP\\NEW.DLL", false);
  const auto lines = LinesOf(machine.Read("APP/uqarnlog.txt"));
  // Five lines from the beginning, then a blank one and the verdict. A failed update writes no
  // block for the new file, and no reason was given.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], "File Path: C:\\APP\\ZLIB1.DLL");
  EXPECT_EQ(lines[4].rfind("Version: 1, 2, 13, ", 0), 0u);
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "Update was unsuccessful.");
}

TEST(UpdateLog, ASecondRunEmptiesTheLogAndAnUnwritableLogIsLeftOut) {
  LogMachine machine(SystemKind::kWinNt, false);
  BeginUpdateLog("C:\\APP\\NEW.DLL");
  EndUpdateLog("C:\\APP\\NEW.DLL", true);
  BeginUpdateLog("C:\\APP\\NEW.DLL");
  const auto lines = LinesOf(machine.Read("APP/uqarnlog.txt"));
  // Only the stamp, a blank line, the heading and the path. Had the second run appended, the nine
  // lines of the first would still stand before them.
  ASSERT_EQ(lines.size(), 4u);  // no companion library: the runtime's own streams, no dates
  EXPECT_EQ(lines[3], "File Path: C:\\APP\\NEW.DLL");
  BeginUpdateLog("C:\\NOWHERE\\NEW.DLL");  // nothing to write to, nothing said
  EndUpdateLog("C:\\NOWHERE\\NEW.DLL", true);
}

TEST(UpdateLog, TimeStampsAreEnglishWithTwoDigitDays) {
  std::tm time {};
  // The year counts from 1900 and the month from 0, so 98 and 6 mean July 1998; weekday 2 is
  // Tuesday, as Sunday is 0.
  time.tm_year = 98;
  time.tm_mon = 6;
  time.tm_mday = 7;
  time.tm_wday = 2;
  time.tm_hour = 19;
  time.tm_min = 45;
  time.tm_sec = 16;
  EXPECT_EQ(LogTimeStamp(time), "Tue Jul 07 19:45:16 1998");
  EXPECT_EQ(UpdateLogPath("C:\\APP\\EDIT.EXE"), "C:\\APP\\uqarnlog.txt");
  // A path with a drive but no backslash keeps just the drive, so no root folder is slipped in.
  EXPECT_EQ(UpdateLogPath("C:EDIT.EXE"), "C:uqarnlog.txt");
}

}  // namespace
}  // namespace update
