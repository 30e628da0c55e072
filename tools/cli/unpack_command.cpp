// `uqarn-tool unpack EXE DIR`: writes the files of an update executable's payload into DIR, so
// that a payload can be examined, or packed again onto a newer runtime.
//
// The payload is read as an index of where each stream lies and every stream is decoded as it is
// read, so memory stays small whatever the files expand to. Every output is checked before the
// first is written: a name that is not a plain file name or that comes twice, a file that exists
// (unless -f) or the executable itself stops the work with nothing written.
#include <cstdio>
#include <memory>

#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/input_file.h"
#include "tools/cli/output_file.h"
#include "tools/cli/progress_line.h"
#include "tools/cli/stream_decode.h"
#include "tools/packer/pack.h"

namespace tools::cli {

namespace {

struct UnpackOptions {
  CommonOptions common;
  std::string executable, folder;
};

int RunUnpack(const UnpackOptions& o) {
  if (const auto problem = CheckInputs({o.executable})) return Fail(o.common, *problem);
  std::string error;
  const auto in = InputFile::Open(o.executable, error);
  if (!in) return Fail(o.common, error);
  const auto read = packer::ReadPayloadIndex(*in);
  if (const auto* problem = std::get_if<std::string>(&read)) return Fail(o.common, o.executable + ": " + *problem);
  const packer::PayloadIndex& payload = std::get<packer::PayloadIndex>(read);

  std::error_code ec;
  std::filesystem::create_directories(o.folder, ec);
  if (ec) return Fail(o.common, o.folder + ": cannot be made: " + ec.message());
  std::vector<const packer::PayloadEntryPlace*> entries;
  for (const auto* section : {&payload.supportFiles, &payload.otherFiles}) {
    for (const packer::PayloadEntryPlace& entry : *section) entries.push_back(&entry);
  }
  const std::string inputs[] = {o.executable};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i]->name;
    const auto plain = packer::PayloadNameOf(name);
    if (!plain || *plain != name) {
      return Fail(o.common, o.executable + ": refused the entry \"" + name + "\": not a plain file name");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (entries[j]->name == name) return Fail(o.common, o.executable + ": the entry \"" + name + "\" is there twice");
    }
    if (!OutputFile::Check((std::filesystem::path(o.folder) / name).string(), inputs, o.common.force, error)) {
      return Fail(o.common, error);
    }
  }

  ProgressLine progress(o.common);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const packer::PayloadEntryPlace& entry = *entries[i];
    OutputFile out;
    if (!out.Prepare((std::filesystem::path(o.folder) / entry.name).string(), inputs, o.common.force, error)) {
      return Fail(o.common, error);
    }
    progress.Start(entry.name, entry.length);
    std::string writeError;
    const DecodeResult result = DecodeStream(
        *in, entry.offset, entry.length, [&](std::span<const std::uint8_t> piece) { return out.Write(piece, writeError); },
        [&](std::uint64_t consumed, std::uint64_t decoded) { progress.Update(consumed, decoded); });
    progress.Clear();
    if (result.sinkFailed) return Fail(o.common, writeError);
    if (result.readFailed) return Fail(o.common, o.executable + ": cannot be read to its end");
    if (result.status != 0) {
      return Fail(o.common, o.executable + ": " + entry.name + ": " + EngineStatusText(result.status));
    }
    if (!out.Commit(0644, error)) return Fail(o.common, error);
    if (o.common.verbosity() != Verbosity::kQuiet) std::printf("%s\n", out.path().c_str());
  }
  return 0;
}

}  // namespace

void AddUnpackCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("unpack", "Write the files of an update executable's payload into a folder");
  auto o = std::make_shared<UnpackOptions>();
  cmd->add_option("EXE", o->executable, "The update executable")->required();
  cmd->add_option("DIR", o->folder, "The folder to write into (made if missing)")->required();
  AddCommonOptions(*cmd, o->common, true, "  uqarn-tool unpack EditorUpdate payload/");
  cmd->callback([&status, o] { status = RunUnpack(*o); });
}

}  // namespace tools::cli
