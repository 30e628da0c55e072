#include "platform/host/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_io.h"

namespace platform::host {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WriteBehindTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) / ("write_behind_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    ClearFaults();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

// One random walk of writes of every size (some across the buffers' size), seeks of every kind,
// reads, truncations and status queries, made on a file written directly and on one written
// behind: every answer and the files must agree.
TEST_F(WriteBehindTest, KeepsTheFileAndEveryAnswerOfTheDirectWay) {
  const std::filesystem::path direct = dir_ / "direct", behind = dir_ / "behind";
  const int a = Create(direct, O_RDWR | O_TRUNC, 0644), b = Create(behind, O_RDWR | O_TRUNC, 0644);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_TRUE(StartWriteBehind(b));
  std::mt19937 random(17);
  std::vector<char> data(300000);
  for (char& c : data) c = static_cast<char>(random());
  std::vector<char> readA(70000), readB(70000);
  for (int step = 0; step < 600; ++step) {
    const unsigned what = random() % 20;
    if (what < 12) {
      const std::size_t count = random() % 3 == 0 ? random() % 200000 : random() % 40000;
      const std::size_t from = random() % (data.size() - count);
      ASSERT_EQ(Write(a, data.data() + from, count), Write(b, data.data() + from, count)) << step;
    } else if (what < 16) {
      const int whence = static_cast<int>(random() % 3);
      const off_t offset =
          whence == SEEK_END ? -static_cast<off_t>(random() % 5000) : static_cast<off_t>(random() % 400000);
      ASSERT_EQ(Seek(a, offset, whence), Seek(b, offset, whence)) << step;
    } else if (what < 18) {
      const std::size_t count = random() % readA.size();
      const ssize_t got = Read(a, readA.data(), count);
      ASSERT_EQ(got, Read(b, readB.data(), count)) << step;
      ASSERT_TRUE(std::equal(readA.begin(), readA.begin() + std::max<ssize_t>(got, 0), readB.begin())) << step;
    } else if (what == 18) {
      const off_t length = static_cast<off_t>(random() % 500000);
      ASSERT_EQ(Truncate(a, length), Truncate(b, length)) << step;
    } else {
      struct stat x {}, y {};
      ASSERT_EQ(Status(a, &x), 0);
      ASSERT_EQ(Status(b, &y), 0);
      ASSERT_EQ(x.st_size, y.st_size) << step;
    }
  }
  EXPECT_EQ(Close(a), 0);
  EXPECT_EQ(Close(b), 0);
  EXPECT_EQ(ReadAll(direct), ReadAll(behind));
}

// A write that the host refuses on the way fails the calls after it and the close, with its error.
TEST_F(WriteBehindTest, AWriteRefusedOnTheWayFailsTheClose) {
  const int fd = Open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(StartWriteBehind(fd));
  const std::string bytes(100000, 'x');
  EXPECT_EQ(Write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));  // queued
  errno = 0;
  EXPECT_EQ(Flush(fd), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Write(fd, bytes.data(), 10), -1);
  errno = 0;
  EXPECT_EQ(Close(fd), -1);
  EXPECT_EQ(errno, ENOSPC);
}

// Injected faults keep failing the very call they are armed for.
TEST_F(WriteBehindTest, InjectedFaultsFailTheCallItself) {
  const int fd = Create(dir_ / "faults", O_RDWR | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(StartWriteBehind(fd));
  FailNthCall(FileOp::kWrite, 2, ENOSPC);
  EXPECT_EQ(Write(fd, "abc", 3), 3);
  errno = 0;
  EXPECT_EQ(Write(fd, "def", 3), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(Write(fd, "ghi", 3), 3);
  EXPECT_EQ(Close(fd), 0);
  EXPECT_EQ(ReadAll(dir_ / "faults"), "abcghi");
}

}  // namespace
}  // namespace platform::host
