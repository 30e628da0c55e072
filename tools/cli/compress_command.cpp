// `uqarn-tool compress IN -o OUT`: writes IN as one raw compressed stream (no header, no length)
// to OUT with our encoder (tools/encoder). The container that carries the stream records its
// length. "-" is standard input or output.
//
// The encoder parses blocks in parallel over its whole input, so the input is read whole before the
// work (a stream is at most 2 GiB anyway); the output appears only complete (see output_file.h).
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/host_file.h"
#include "tools/cli/input_file.h"
#include "tools/cli/output_file.h"
#include "tools/cli/progress_line.h"
#include "tools/encoder/compress.h"

namespace tools::cli {

namespace {

struct CompressOptions {
  CommonOptions common;
  std::string input, positionalOutput, output;
};

int RunCompress(const CompressOptions& o) {
  const std::string output = OneOutput(o.positionalOutput, o.output);
  if (const auto problem = CheckInputs({o.input})) return Fail(o.common, *problem);
  const std::string inputs[] = {o.input};
  OutputFile out;
  std::string error;
  if (!out.Prepare(output, inputs, o.common.force, error)) return Fail(o.common, error);
  std::vector<std::uint8_t> data;
  if (!ReadHostFile(o.input, data, error)) return Fail(o.common, InputName(o.input) + ": cannot be read: " + error);
  if (data.size() > 0x7FFFFFFFu) {
    return Fail(o.common, InputName(o.input) + ": " + SizeText(data.size()) + ", larger than a stream's 2 GiB");
  }
  const std::vector<std::uint8_t> stream = encoder::Compress(data);
  if (!out.Write(stream, error) || !out.Commit(0644, error)) return Fail(o.common, error);
  if (o.common.verbosity() == Verbosity::kVerbose) {
    Note(o.common, InputName(o.input) + ": " + std::to_string(data.size()) + " bytes, stream of " +
                       std::to_string(stream.size()) + " bytes");
  }
  return 0;
}

}  // namespace

void AddCompressCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("compress",
                                 "Compress a file into one raw stream of the update's compressed format (the "
                                 "encoder reads its whole input, at most 2 GiB, before it writes)");
  auto o = std::make_shared<CompressOptions>();
  cmd->add_option("IN", o->input, "File to compress (- for standard input)")->required();
  cmd->add_option("OUT", o->positionalOutput, "Stream to write (the same as -o)");
  cmd->add_option("-o,--output", o->output, "Stream to write (- for standard output)");
  AddCommonOptions(*cmd, o->common, true,
                   "  uqarn-tool compress EDIT.EXE -o EDIT.q\n  tar cf - docs | uqarn-tool compress - -o docs.q");
  cmd->callback([&status, o] { status = RunCompress(*o); });
}

}  // namespace tools::cli
