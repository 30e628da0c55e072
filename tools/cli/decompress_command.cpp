// `uqarn-tool decompress IN OUT`: decodes IN, one raw compressed stream whose length is the file's
// length, into OUT with the runtime's own decompression engine (inflate/).
//
// A stream that the engine rejects gives exit status 1 and a message with the engine's status
// number and its meaning; OUT is then not touched. OUT appears only complete: it is written under
// a temporary name beside it and renamed.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/status.h"
#include "tools/cli/commands.h"
#include "tools/cli/host_file.h"

namespace tools::cli {

namespace {

int RunDecompress(const std::string& input, const std::string& output) {
  std::vector<std::uint8_t> stream;
  std::string error;
  if (!ReadHostFile(input, stream, error)) {
    std::fprintf(stderr, "uqarn-tool decompress: %s: %s\n", input.c_str(), error.c_str());
    return 1;
  }
  if (stream.size() > 0x7FFFFFFFu) {
    std::fprintf(stderr, "uqarn-tool decompress: %s: larger than a stream's 32-bit length\n", input.c_str());
    return 1;
  }

  inflate::DecompressRequest request;
  request.opCode = inflate::kDecompressStart;
  request.startFlags = 2;
  std::int16_t status = inflate::DecompressDispatch(&request);
  std::vector<std::uint8_t> data;
  if (status == 0) status = inflate::DecompressMemory(stream, data);
  request.opCode = inflate::kDecompressCleanUp;
  inflate::DecompressDispatch(&request);
  if (status != 0) {
    std::fprintf(stderr, "uqarn-tool decompress: %s: %s (status %d)\n", input.c_str(),
                 std::string(inflate::StatusText(status)).c_str(), status);
    return 1;
  }
  if (!WriteHostFileAtomically(output, data, 0644, error)) {
    std::fprintf(stderr, "uqarn-tool decompress: %s: %s\n", output.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void AddDecompressCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("decompress", "Decompress one raw stream of the update's compressed format");
  auto files = std::make_shared<std::pair<std::string, std::string>>();
  cmd->add_option("IN", files->first, "Stream to decode (its length is the file's length)")->required();
  cmd->add_option("OUT", files->second, "File to write")->required();
  cmd->callback([&status, files] { status = RunDecompress(files->first, files->second); });
}

}  // namespace tools::cli
