// `uqarn-tool compress IN OUT`: writes IN as one raw compressed stream (no header, no length) to
// OUT with our encoder (tools/encoder). The container that carries the stream records its length.
// OUT appears only complete: it is written under a temporary name beside it and renamed.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/cli/host_file.h"
#include "tools/encoder/compress.h"

namespace tools::cli {

namespace {

int RunCompress(const std::string& input, const std::string& output) {
  std::vector<std::uint8_t> data;
  std::string error;
  if (!ReadHostFile(input, data, error)) {
    std::fprintf(stderr, "uqarn-tool compress: %s: %s\n", input.c_str(), error.c_str());
    return 1;
  }
  if (data.size() > 0x7FFFFFFFu) {
    std::fprintf(stderr, "uqarn-tool compress: %s: larger than a stream's 32-bit length\n", input.c_str());
    return 1;
  }
  if (!WriteHostFileAtomically(output, encoder::Compress(data), 0644, error)) {
    std::fprintf(stderr, "uqarn-tool compress: %s: %s\n", output.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void AddCompressCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("compress", "Compress a file into one raw stream of the update's compressed format");
  auto files = std::make_shared<std::pair<std::string, std::string>>();
  cmd->add_option("IN", files->first, "File to compress")->required();
  cmd->add_option("OUT", files->second, "Stream to write")->required();
  cmd->callback([&status, files] { status = RunCompress(files->first, files->second); });
}

}  // namespace tools::cli
