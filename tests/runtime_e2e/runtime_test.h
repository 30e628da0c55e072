// The fixture of the runtime's end-to-end tests: a temporary drive C: with an old and a new version
// of one program, update executables made and packed by uqarn-tool, and runs of the runtime under a
// host profile whose display plays a UI script.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <span>
#include <variant>

#include "tests/support/test_files.h"
#include "tools/packer/payload_format.h"

namespace tests::runtime {

using tests::ProgramRun;
using tests::ReadBytes;
using tests::RunProgram;
using tests::TestFolder;
using tests::WriteBytes;

inline const std::string kBin = UQARN_BINARY_DIR "/bin/";

class RuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestFolder(std::string("runtime_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "C/APP");
    std::filesystem::create_directories(dir_ / "C/TEMP");
    std::filesystem::create_directories(dir_ / "C/WINDOWS");
    std::filesystem::create_directories(dir_ / "work/new");
    oldVersion_.resize(40000);
    for (std::size_t i = 0; i < oldVersion_.size(); ++i) oldVersion_[i] = static_cast<std::uint8_t>(i * 13 % 253);
    newVersion_ = oldVersion_;
    for (std::size_t i = 5000; i < 5100; ++i) newVersion_[i] = static_cast<std::uint8_t>(i);
    WriteBytes(dir_ / "work/EDIT.EXE", oldVersion_);
    WriteBytes(dir_ / "work/new/EDIT.EXE", newVersion_);
    WriteBytes(dir_ / "C/APP/EDIT.EXE", oldVersion_);
  }

  void Profile(const std::string& script, const char* kind = "winnt") {
    std::ofstream(dir_ / "run.uis") << script;
    std::ofstream(dir_ / "host.ini") << "[system]\nkind = " << kind << "\ntemp = C:\\TEMP\ndisplay = script:run.uis\n"
                                     << "[drives]\nC = " << (dir_ / "C").string() << "\n[clock]\nstart = 0\nstep = 50\n";
  }

  ProgramRun Tool(std::vector<std::string> args) const {
    args.insert(args.begin(), kBin + "uqarn-tool");
    return RunProgram(args);
  }

  // Makes the update file and packs it; `extra` goes to pack.
  std::filesystem::path Pack(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"make", (dir_ / "work/EDIT.EXE").string(), "--new", (dir_ / "work/new/EDIT.EXE").string(),
                                     "-o", (dir_ / "work/edit.upd").string(), "-q", "-f"};
    args.insert(args.end(), makeChoice_.begin(), makeChoice_.end());
    args.insert(args.end(), makeExtra_.begin(), makeExtra_.end());
    const ProgramRun make = Tool(args);
    EXPECT_EQ(make.status, 0) << make.err;
    std::vector<std::string> pack = {"pack", (dir_ / "work/edit.upd").string(), "-o", (dir_ / "work/update").string(), "-q", "-f"};
    pack.insert(pack.end(), extra.begin(), extra.end());
    const ProgramRun packed = Tool(pack);
    EXPECT_EQ(packed.status, 0) << packed.err;
    return dir_ / "work/update";
  }

  // The packed update with its payload changed by `change`, as a maker other than ours could write it.
  std::filesystem::path Repack(const std::function<void(tools::packer::Payload&)>& change,
                               std::vector<std::string> extra = {}) {
    const auto bytes = ReadBytes(Pack(std::move(extra)));
    auto read = tools::packer::ReadUpdateExecutable(bytes);
    auto& exe = std::get<tools::packer::UpdateExecutable>(read);
    change(exe.payload);
    const auto written = tools::packer::AppendPayload(std::span(bytes).first(exe.payloadOffset), exe.payload);
    const auto path = dir_ / "work/repacked";
    WriteBytes(path, std::get<std::vector<std::uint8_t>>(written));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // Runs the program with the profile in host.ini, and no X display named: a display that can be
  // reached would take the place of the profile's display where the profile leaves the choice.
  ProgramRun Run(const std::filesystem::path& executable, const std::vector<std::string>& args = {}) const {
    ::setenv("UQARN_HOST", (dir_ / "host.ini").c_str(), 1);
    const char* display = std::getenv("DISPLAY");
    const std::string x = display ? display : "";
    ::unsetenv("DISPLAY");
    std::vector<std::string> argv = {executable.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramRun run = RunProgram(argv);
    ::unsetenv("UQARN_HOST");
    if (display) ::setenv("DISPLAY", x.c_str(), 1);
    return run;
  }

  // After every run, whatever ended it, the temporary folder holds nothing of it.
  void ExpectNothingLeftInTemp() const {
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "C/TEMP")) << "the staging directory or a temporary file was left";
  }

  std::filesystem::path dir_;
  std::vector<std::uint8_t> oldVersion_, newVersion_;
  std::vector<std::string> makeChoice_ = {"--open-dialog", "--no-search-disks"};  // how the target is chosen
  std::vector<std::string> makeExtra_;  // more options for the update file's make
};

}  // namespace tests::runtime
