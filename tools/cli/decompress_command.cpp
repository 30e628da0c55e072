// `uqarn-tool decompress IN -o OUT`: decodes IN, one raw compressed stream whose length is the
// file's length, into OUT with the runtime's own decompression engine (inflate/). "-" is standard
// input or output.
//
// The stream is decoded as it is read (stream_decode.h), so memory stays small whatever it expands
// to. A stream that the engine rejects gives exit status 1 and a message with the engine's status
// number and its meaning; OUT is then not touched (see output_file.h).
#include <memory>
#include <string>

#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/input_file.h"
#include "tools/cli/output_file.h"
#include "tools/cli/progress_line.h"
#include "tools/cli/stream_decode.h"

namespace tools::cli {

namespace {

struct DecompressOptions {
  CommonOptions common;
  std::string input, positionalOutput, output;
};

int RunDecompress(const DecompressOptions& o) {
  const std::string output = OneOutput(o.positionalOutput, o.output);
  const std::string inputs[] = {o.input};
  OutputFile out;
  std::string error;
  if (const auto problem = CheckInputs({o.input})) return Fail(o.common, *problem);
  if (!out.Prepare(output, inputs, o.common.force, error)) return Fail(o.common, error);
  const auto in = InputFile::Open(o.input, error);
  if (!in) return Fail(o.common, error);
  if (in->Size() > 0x7FFFFFFFu) return Fail(o.common, in->name() + ": larger than a stream's 2 GiB");

  ProgressLine progress(o.common);
  progress.Start(in->name(), in->Size());
  std::string writeError;
  const DecodeResult result = DecodeStream(
      *in, 0, static_cast<std::uint32_t>(in->Size()),
      [&](std::span<const std::uint8_t> piece) { return out.Write(piece, writeError); },
      [&](std::uint64_t consumed, std::uint64_t decoded) { progress.Update(consumed, decoded); });
  progress.Clear();
  if (result.sinkFailed) return Fail(o.common, writeError);
  if (result.readFailed) return Fail(o.common, in->name() + ": cannot be read to its end");
  if (result.status != 0) {
    return Fail(o.common, in->name() + ": " + EngineStatusText(result.status));
  }
  if (!out.Commit(0644, error)) return Fail(o.common, error);
  if (o.common.verbosity() == Verbosity::kVerbose) {
    Note(o.common, in->name() + ": stream of " + std::to_string(in->Size()) + " bytes, " +
                       std::to_string(result.size) + " bytes written");
  }
  return 0;
}

}  // namespace

void AddDecompressCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("decompress", "Decompress one raw stream of the update's compressed format");
  auto o = std::make_shared<DecompressOptions>();
  cmd->add_option("IN", o->input, "Stream to decode; its length is the file's length (- for standard input)")
      ->required();
  cmd->add_option("OUT", o->positionalOutput, "File to write (the same as -o)");
  cmd->add_option("-o,--output", o->output, "File to write (- for standard output)");
  AddCommonOptions(*cmd, o->common, true,
                   "  uqarn-tool decompress EDIT.q -o EDIT.EXE\n  uqarn-tool decompress docs.q -o - | tar tf -");
  cmd->callback([&status, o] { status = RunDecompress(*o); });
}

}  // namespace tools::cli
