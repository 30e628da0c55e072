// What the tests that run uqarn-tool as a process share: the tool run with its output captured, and
// a fixture with a fresh folder of its own for each test, removed afterwards.
// Header-only and used only by *_test.cpp files that define UQARN_TOOL_PATH.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace tests {

// Runs the built uqarn-tool with `args` (no shell); standard input is read from `input`.
inline ProgramRun RunTool(std::vector<std::string> args, const std::string& input = "/dev/null") {
  args.insert(args.begin(), UQARN_TOOL_PATH);
  return RunProgram(args, input);
}

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(testing::TempDir()) /
           (std::string(test->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" + test->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes `bytes` as the file `name` in the test's folder and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return Path(name);
  }
  ProgramRun RunTool(const std::vector<std::string>& args, const std::string& input = "/dev/null") const {
    return ::tests::RunTool(args, input);
  }

  std::filesystem::path dir_;
};

}  // namespace tests
