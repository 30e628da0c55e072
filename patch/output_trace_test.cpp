// The rebuilt file's checksum from its writes, fed by the file layer's watch: whatever is done to
// the file through any call, the traced checksum is either the checksum of what the file holds or
// refused, and it is there for the plain ways a rebuild writes.
#include "patch/output_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fs/check_sum.h"
#include "platform/host/host_io.h"
#include "platform/kernel/file_io.h"
#include "tests/support/test_machine.h"

namespace patch {
namespace {

using platform::kernel::HFILE;

std::string Text(char c, std::size_t n) { return std::string(n, c); }

void WriteAt(HFILE f, std::int32_t offset, const std::string& bytes) {
  platform::kernel::_llseek(f, offset, 0);
  platform::kernel::_hwrite(f, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// A write of nothing at `offset`: the platform sets the file's end there.
void CutAt(HFILE f, std::int32_t offset) {
  platform::kernel::_llseek(f, offset, 0);
  platform::kernel::_hwrite(f, "", 0);
}

TEST(OutputTrace, StandsForTheFileOnlyWhenItSawEverything) {
  struct Case {
    const char* what;
    bool traced;  // whether the checksum must come from the trace (else it must be refused)
    std::function<void(HFILE)> act;
  };
  const Case cases[] = {
      {"writes in order", true, [](HFILE f) { WriteAt(f, 0, Text('a', 100)); WriteAt(f, 100, Text('b', 50)); }},
      {"stretches out of order that tile the file", true,
       [](HFILE f) { WriteAt(f, 100, Text('b', 100)); WriteAt(f, 0, Text('a', 100)); }},
      {"a read moves the position the next write lands at", true,
       [](HFILE f) {
         WriteAt(f, 0, Text('a', 100));
         char buffer[60];
         platform::kernel::_llseek(f, 40, 0);
         platform::kernel::_hread(f, buffer, 60);
         platform::kernel::_hwrite(f, "tail", 4);
       }},
      {"written behind", true,
       [](HFILE f) {
         platform::kernel::StartWriteBehind(f);
         WriteAt(f, 70000, Text('b', 70000));
         WriteAt(f, 0, Text('a', 70000));
       }},
      {"a cut past every write", true, [](HFILE f) { WriteAt(f, 0, Text('a', 100)); CutAt(f, 100); }},
      {"a write of nothing cuts written bytes: the middle is lost", false,
       [](HFILE f) {
         WriteAt(f, 100, Text('m', 100));
         WriteAt(f, 0, Text('a', 100));
         CutAt(f, 100);
         WriteAt(f, 200, Text('b', 100));
       }},
      {"a cut that lengthens the file leaves zeros", false,
       [](HFILE f) { WriteAt(f, 0, Text('a', 100)); CutAt(f, 200); }},
      {"a hole", false, [](HFILE f) { WriteAt(f, 0, Text('a', 10)); WriteAt(f, 20, Text('b', 10)); }},
      {"bytes written twice", false, [](HFILE f) { WriteAt(f, 0, Text('a', 100)); WriteAt(f, 50, Text('b', 100)); }},
      {"a failed write", false,
       [](HFILE f) {
         WriteAt(f, 0, Text('a', 100));
         platform::host::FailNthCall(platform::host::FileOp::kWrite, 1);
         WriteAt(f, 100, Text('b', 100));
         WriteAt(f, 100, Text('b', 100));
       }},
      {"a failed seek", false,
       [](HFILE f) {
         WriteAt(f, 0, Text('a', 100));
         platform::host::FailNthCall(platform::host::FileOp::kSeek, 1);
         platform::kernel::_llseek(f, 0, 0);
         platform::kernel::_hwrite(f, "x", 1);
       }},
      {"another handle writes to the same file", false,
       [](HFILE f) {
         WriteAt(f, 0, Text('a', 100));
         const HFILE other = platform::kernel::_lopen("C:\\OUT.BIN", platform::kernel::OF_READWRITE);
         platform::kernel::_hwrite(other, "zz", 2);
         platform::kernel::_lclose(other);
       }},
  };
  // Each case also with the file written behind from the start, where the writer's thread
  // reports the writes as they reach the file.
  for (const bool behind : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (behind ? ", written behind" : ""));
      tests::TestMachine machine;
      machine.Write("OUT.BIN", "");
      const HFILE f = platform::kernel::_lopen("C:\\OUT.BIN", platform::kernel::OF_READWRITE);
      ASSERT_NE(f, platform::kernel::HFILE_ERROR);
      OutputTrace trace;
      ASSERT_TRUE(platform::kernel::WatchFile(f, trace));
      if (behind) {
        ASSERT_TRUE(platform::kernel::StartWriteBehind(f));
      }
      c.act(f);
      const bool complete = platform::kernel::EndFileWatch(f);
      const std::int32_t length = platform::kernel::_llseek(f, 0, 2);
      const std::optional<std::uint32_t> traced = complete ? trace.Checksum(length) : std::nullopt;
      platform::host::ClearFaults();
      platform::kernel::_lclose(f);
      const std::string held = machine.Read("OUT.BIN");
      EXPECT_EQ(traced.has_value(), c.traced);
      if (traced) {
        EXPECT_EQ(*traced, fs::Crc32({reinterpret_cast<const std::uint8_t*>(held.data()), held.size()}));
      }
    }
  }
}

TEST(OutputTrace, OnlyAnEmptyFileIsWatched) {
  tests::TestMachine machine;
  machine.Write("OUT.BIN", "already here");
  const HFILE f = platform::kernel::_lopen("C:\\OUT.BIN", platform::kernel::OF_READWRITE);
  OutputTrace trace;
  EXPECT_FALSE(platform::kernel::WatchFile(f, trace));
  EXPECT_FALSE(platform::kernel::EndFileWatch(f));
  platform::kernel::_lclose(f);
}

}  // namespace
}  // namespace patch
