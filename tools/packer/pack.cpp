// Making and checking update executables; see pack.h.
#include "tools/packer/pack.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "fs/bare_name.h"
#include "inflate/decompress_dispatch.h"
#include "inflate/memory_streams.h"
#include "inflate/status.h"
#include "platform/dosfs/ansi.h"
#include "platform/dosfs/short_name.h"
#include "platform/module/ne_module.h"
#include "tools/encoder/compress.h"
#include "tools/packer/piece_checks.h"

namespace tools::packer {

namespace {

// Builds an update executable from a runtime and its pieces, and refuses the pack with a reason
// that names the piece at fault. PackUpdate reads the files, checks contents and names, compresses
// them and has AppendPayload join them to the runtime. It then parses the result and decodes each
// stream through DecodeEntry to compare it with the bytes that went in. Pieces are found by their
// position in one list, so the order of loading, checking and naming has to stay the same.
constexpr const char* kCompanionName = "UQARN32.DLL";

std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& path) {
  std::error_code ec;
  // The overload with an error code reports a missing path as false instead of throwing. Folders
  // and other non-regular files are turned away here too.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves fail set and gives no value, while an empty file gives an
  // empty vector. Callers can therefore tell the two apart.
  if (!in.eof() && in.fail()) return std::nullopt;
  return bytes;
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The engine is started for one call and cleaned up after it, so that the tool leaves no state.
struct EngineScope {
  EngineScope() {
    request.opCode = inflate::kDecompressStart;
    request.startFlags = 2;
    status = inflate::DecompressDispatch(&request);
  }
  // Runs on each way out of the owning block, also when the start call returned a nonzero status.
  ~EngineScope() {
    request.opCode = inflate::kDecompressCleanUp;
    inflate::DecompressDispatch(&request);
  }
  inflate::DecompressRequest request;
  std::int16_t status = 0;
};

}  // namespace

std::optional<std::string> PayloadNameOf(const std::filesystem::path& file) {
  const auto ansi = platform::dosfs::Utf8ToAnsi(file.filename().string());
  // The runtime's own rule, so that nothing is packed that it would refuse.
  if (!ansi || ansi->size() > 255 || !fs::IsBareName(*ansi)) return std::nullopt;
  return ansi;
}

std::variant<std::vector<std::uint8_t>, std::int16_t> DecodeEntry(const PayloadEntry& entry) {
  // Must be constructed before DecompressMemory and outlive it, since its destructor cleans the
  // engine up.
  EngineScope engine;
  if (engine.status != 0) return engine.status;
  std::vector<std::uint8_t> out;
  const std::int16_t status = inflate::DecompressMemory(entry.stream, out);
  if (status != 0) return status;
  return out;
}

std::variant<std::vector<std::uint8_t>, std::string> PackUpdate(const PackInputs& inputs, const PackProgress& progress,
                                                                const PackWarning& warn) {
  const auto runtime = ReadAll(inputs.runtime);
  if (!runtime) return inputs.runtime.string() + ": cannot be read (the runtime, uqarn)";
  if (auto error = CheckRuntime(*runtime)) return inputs.runtime.string() + ": " + *error;

  struct Piece {
    const std::filesystem::path* path;
    const char* what;
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  // Fixed order: language library at 0, update file at 1, then the splash picture if given, then
  // the readme if given. The indexes below rely on it.
  std::vector<Piece> others;
  // Reads one file and adds it to others; a returned string is the error, and nothing is added in
  // that case. The stored path pointer refers into inputs, which outlives the list.
  auto take = [&](const std::filesystem::path& path, const char* what) -> std::optional<std::string> {
    auto bytes = ReadAll(path);
    if (!bytes) return path.string() + ": cannot be read (the " + what + ")";
    auto name = PayloadNameOf(path);
    if (!name) {
      return path.string() + ": the runtime cannot take this name for the " + what +
             " (it must be a plain file name of at most 255 characters that Windows-1252 can show)";
    }
    others.push_back(Piece{&path, what, *name, std::move(*bytes)});
    return std::nullopt;
  };
  if (auto error = take(inputs.language, "language library")) return *error;
  if (auto error = take(inputs.update, "update file")) return *error;
  if (inputs.splash) {
    if (auto error = take(*inputs.splash, "splash picture")) return *error;
  }
  if (inputs.readme) {
    if (auto error = take(*inputs.readme, "readme text")) return *error;
  }

  // What each piece must be, so that a mix-up or a piece the runtime cannot use shows here and not
  // on the user's machine.
  if (auto error = CheckLanguageLibrary(others[0].bytes)) return inputs.language.string() + ": " + *error;
  if (!StartsWith(others[1].bytes, "TDPUNRAQ")) return inputs.update.string() + ": not an update file";
  // Index of the first optional piece. With a splash picture the readme is at 3, without one it is
  // at 2.
  std::size_t next = 2;
  if (inputs.splash) {
    std::vector<std::string> warnings;
    if (auto error = CheckSplashPicture(others[next++].bytes, warnings)) return inputs.splash->string() + ": " + *error;
    for (const std::string& warning : warnings) {
      if (warn) warn(inputs.splash->string() + ": " + warning);
    }
  }
  if (inputs.readme) {
    auto shown = ReadmeForRuntime(others[next].bytes);
    if (auto* error = std::get_if<std::string>(&shown)) return inputs.readme->string() + ": " + *error;
    // Replaced before compression, so the size reported, the stream and the later comparison all
    // use the converted text.
    others[next].bytes = std::move(std::get<std::vector<std::uint8_t>>(shown));
  }
  std::set<std::string> seen;
  for (const Piece& piece : others) {
    // Names are compared in upper case, so Readme.txt and README.TXT count as the same name.
    const std::string key = platform::dosfs::AnsiUpper(piece.name);
    if (!seen.insert(key).second) return "two pieces are named " + piece.name + "; the second would replace the first";
    // Refused even when no companion is packed.
    if (key == kCompanionName) return piece.path->string() + ": this name is kept for the companion library";
  }

  Payload payload;
  payload.languageLibrary = others[0].name;
  payload.updateFile = others[1].name;
  next = 2;
  if (inputs.splash) payload.splashPicture = others[next++].name;
  if (inputs.readme) payload.readmeText = others[next++].name;

  // Uncompressed bytes in payload order, the companion first and then the others, so that
  // originals[i] matches entries[i] in the check at the end.
  std::vector<std::vector<std::uint8_t>> originals;
  if (inputs.companion) {
    auto bytes = ReadAll(*inputs.companion);
    if (!bytes) return inputs.companion->string() + ": cannot be read (the companion library)";
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
    // escape.
    if (!StartsWith(*bytes, "\x7F" "ELF")) return inputs.companion->string() + ": not a shared object (the companion library)";
    if (progress) progress(kCompanionName, bytes->size());
    payload.supportFiles.push_back({kCompanionName, encoder::Compress(*bytes)});
    originals.push_back(std::move(*bytes));
  }
  for (Piece& piece : others) {
    if (progress) progress(piece.name, piece.bytes.size());
    payload.otherFiles.push_back({piece.name, encoder::Compress(piece.bytes)});
    originals.push_back(std::move(piece.bytes));
  }

  auto written = AppendPayload(*runtime, payload);
  if (auto* error = std::get_if<std::string>(&written)) return *error;
  auto& executable = std::get<std::vector<std::uint8_t>>(written);

  // Read back what was written, as the runtime will, and decode every stream.
  const auto read = ReadUpdateExecutable(executable);
  if (const auto* error = std::get_if<std::string>(&read)) return "internal error: the packed file reads back as " + *error;
  const Payload& back = std::get<UpdateExecutable>(read).payload;
  // Support files come before other files, as in originals. The pointers refer into read, which
  // has to stay alive through the loop.
  std::vector<const PayloadEntry*> entries;
  for (const auto& entry : back.supportFiles) entries.push_back(&entry);
  for (const auto& entry : back.otherFiles) entries.push_back(&entry);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto decoded = DecodeEntry(*entries[i]);
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&decoded);
    // A null pointer means that decoding returned an engine status instead of bytes.
    if (!bytes || *bytes != originals[i]) {
      return "internal error: " + entries[i]->name + " does not decode to its original";
    }
  }
  return std::move(executable);
}

}  // namespace tools::packer
