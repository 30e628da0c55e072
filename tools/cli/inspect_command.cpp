// `uqarn-tool inspect FILE [--json] [--icons DIR]`: tells what a file is and shows what it holds.
//
// The command dispatches on the kind of file: each inspector below recognises its kind from the
// file's first bytes (and its size and last bytes) and prints its report. The first match wins, so
// more specific kinds come first: an update executable, for example, is also a PE or NE file and
// must be listed before them. Reading and describing each kind lives in its library; this file
// only probes the file and chooses.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "platform/module/file_version.h"
#include "platform/module/ne_module.h"
#include "platform/module/pe_image.h"
#include "platform/module/random_access.h"
#include "tools/cli/command_options.h"
#include "tools/cli/commands.h"
#include "tools/cli/inspectors.h"
#include "tools/rc/module_json.h"
#include "tools/rc/module_report.h"
#include "update/file/update_file.h"

namespace tools::cli {
namespace {

namespace module = platform::module;

// What every inspector may look at to recognise a file.
struct FileProbe {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> head;  // the first kHeadSize bytes, or the whole of a smaller file
  std::vector<std::uint8_t> tail;  // the last kTailSize bytes
};
constexpr std::size_t kHeadSize = 64 * 1024;
constexpr std::size_t kTailSize = 4 * 1024;

struct InspectOptions {
  bool json = false;
  std::optional<std::filesystem::path> iconFolder;
};

struct Inspector {
  const char* kind;  // as --json names it
  bool (*matches)(const FileProbe&);
  int (*inspect)(const FileProbe&, const InspectOptions&);  // prints the report, returns the exit status
};

int Fail(const FileProbe& file, const InspectOptions& options, const char* kind, const std::string& message) {
  if (options.json) {
    std::cout << nlohmann::json{{"file", file.path.string()}, {"kind", kind}, {"error", message}}.dump(2) << "\n";
  }
  std::cerr << "uqarn-tool inspect: " << file.path.string() << ": " << message << "\n";
  return 1;
}

// ---- NE modules (language libraries and any 16-bit Windows program or library) --------------------

constexpr std::uint64_t kMaxModuleSize = 64u << 20;

bool IsNe(const FileProbe& file) { return module::IdentifyExecutable(file.head) == module::ExecutableKind::kNe; }

int InspectNe(const FileProbe& file, const InspectOptions& options) {
  if (file.size > kMaxModuleSize) return Fail(file, options, "ne-module", "too large for an NE module");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size));
  std::ifstream in(file.path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return Fail(file, options, "ne-module", "cannot read");
  auto parsed = module::ParseNeModule(bytes);
  if (!parsed) return Fail(file, options, "ne-module", "malformed NE module: " + parsed.error());
  if (options.json) {
    nlohmann::json out = {{"file", file.path.string()}, {"kind", "ne-module"}};
    out.update(rc::DescribeModule(*parsed));
    std::cout << out.dump(2) << "\n";
    return 0;
  }
  rc::DecompileOptions decompile;
  decompile.iconFolder = options.iconFolder;
  auto report = rc::ModuleReport(*parsed, file.path.filename().string(), decompile);
  if (!report) return Fail(file, options, "ne-module", report.error());
  std::cout << *report;
  return 0;
}

// ---- PE images: only their file version -------------------------------------------------------

bool IsPe(const FileProbe& file) { return module::IdentifyExecutable(file.head) == module::ExecutableKind::kPe; }

int InspectPe(const FileProbe& file, const InspectOptions& options) {
  auto access = module::HostFileAccess::Open(file.path);
  if (!access) return Fail(file, options, "pe-image", "cannot read");
  auto resource = module::ReadPeVersionResource(*access);
  std::optional<module::VersionInfo> info;
  if (resource) {
    auto parsed = module::ParseVersionInfo(*resource);
    if (parsed) info = std::move(parsed).value();
  }
  if (options.json) {
    nlohmann::json out = {{"file", file.path.string()}, {"kind", "pe-image"}};
    out["version"] = info ? rc::DescribeVersion(*info) : nlohmann::json(nullptr);
    if (!resource) out["versionError"] = resource.error();
    std::cout << out.dump(2) << "\n";
    return 0;
  }
  std::cout << "// " << file.path.filename().string() << ": PE image\n";
  std::cout << "// File version: " << (resource ? rc::VersionSummary(*resource) : "none (" + resource.error() + ")")
            << "\n";
  if (info) std::cout << "\n" << rc::DecompileVersion(module::ResourceId(1), *info);
  return 0;
}

// ---- Update executables -------------------------------------------------------------------------

bool IsUpdateExecutable(const FileProbe& file) { return LooksLikeUpdateExecutable(file.tail); }

int InspectExecutable(const FileProbe& file, const InspectOptions& options) {
  return InspectUpdateExecutable(file.path, options.json);
}

bool IsUpdateFile(const FileProbe& file) { return LooksLikeUpdateFile(file.head); }
int InspectUpdate(const FileProbe& file, const InspectOptions& options) { return InspectUpdateFile(file.path, options.json); }

// The kinds of file, most specific first.
constexpr Inspector kInspectors[] = {
    {"update-executable", IsUpdateExecutable, InspectExecutable},
    {"update-file", IsUpdateFile, InspectUpdate},
    {"ne-module", IsNe, InspectNe},
    {"pe-image", IsPe, InspectPe},
};

// ---- Files of no kind we know: what can be told of them ---------------------------------------

// What the first bytes suggest, in words; empty when they suggest nothing.
std::string Guess(const FileProbe& file) {
  const std::vector<std::uint8_t>& h = file.head;
  const auto starts = [&h](std::string_view magic) {
    return h.size() >= magic.size() && std::equal(magic.begin(), magic.end(), h.begin());
  };
  if (file.size == 0) return "empty";
  if (starts("\x7F" "ELF")) return "an ELF program or library with no payload appended (not an update executable)";
  if (starts("MZ")) return "a DOS executable (MZ) with neither an NE nor a PE header";
  if (starts("BM")) return "a BMP picture";
  if (starts("\x1F\x8B")) return "a gzip file";
  if (starts("PK\x03\x04")) return "a zip archive";
  if (starts(update::kSignature)) return "an update file of a format version uqarn-tool does not read";
  // Text: no control characters but tab, line ends and form feed in the first bytes.
  std::size_t lines = 0;
  for (const std::uint8_t byte : h) {
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') return "";
    if (byte == '\n') ++lines;
  }
  return file.size <= h.size() ? "text of " + std::to_string(lines) + (lines == 1 ? " line" : " lines") : "text";
}

int InspectUnknown(const FileProbe& file, const InspectOptions& options) {
  const std::string guess = Guess(file);
  std::string first;
  for (std::size_t i = 0; i < std::min<std::size_t>(8, file.head.size()); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", file.head[i]);
    first += hex;
  }
  const std::string message = "not a kind of file uqarn-tool knows (update files, update executables, NE "
                              "modules and PE images): " + std::to_string(file.size) + " bytes" +
                              (guess.empty() ? "" : ", " + guess) + (first.empty() ? "" : ", beginning " + first);
  if (options.json) {
    std::cout << nlohmann::json{{"file", file.path.string()}, {"kind", "unknown"}, {"size", file.size},
                                {"looksLike", guess}, {"error", message}}
                     .dump(2)
              << "\n";
  }
  std::cerr << "uqarn-tool inspect: " << file.path.string() << ": " << message << "\n";
  return 1;
}

std::optional<FileProbe> Probe(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  FileProbe probe;
  probe.path = path;
  probe.size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return std::nullopt;
  probe.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(probe.size, kHeadSize)));
  in.read(reinterpret_cast<char*>(probe.head.data()), static_cast<std::streamsize>(probe.head.size()));
  probe.tail.resize(static_cast<std::size_t>(std::min<std::uint64_t>(probe.size, kTailSize)));
  in.seekg(static_cast<std::streamoff>(probe.size - probe.tail.size()));
  in.read(reinterpret_cast<char*>(probe.tail.data()), static_cast<std::streamsize>(probe.tail.size()));
  if (!in) return std::nullopt;
  return probe;
}

}  // namespace

void AddInspectCommand(CLI::App& app, int& status) {
  auto* cmd = app.add_subcommand("inspect",
                                 "Show what a file is and what it holds: update files and update "
                                 "executables, language libraries and other NE modules as a resource "
                                 "script, the file version of any PE file");
  struct Options {
    CommonOptions common;
    std::string file;
    bool json = false;
    std::string icons;
  };
  auto options = std::make_shared<Options>();
  cmd->add_option("FILE", options->file, "File to inspect")->required();
  cmd->add_flag("--json", options->json, "Print the report as JSON");
  cmd->add_option("--icons", options->icons,
                  "Write a module's icon groups as .ico files into this folder, "
                  "so that the printed script compiles again (made if missing)");
  AddCommonOptions(*cmd, options->common, false,
                   "  uqarn-tool inspect EditorUpdate\n  uqarn-tool inspect --json edit.upd\n"
                   "  uqarn-tool inspect english.ulg --icons icons/ > english.rc");
  cmd->callback([&status, options] {
    InspectOptions inspect;
    inspect.json = options->json;
    if (const auto problem = CheckInputs({options->file})) {
      status = Fail(options->common, *problem);
      return;
    }
    if (!options->icons.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(options->icons, ec);
      if (ec) {
        status = Fail(options->common, options->icons + ": cannot be made: " + ec.message());
        return;
      }
      inspect.iconFolder = options->icons;
    }
    auto probe = Probe(options->file);
    if (!probe) {
      status = Fail(options->common, options->file + ": cannot be read");
      return;
    }
    for (const Inspector& inspector : kInspectors) {
      if (inspector.matches(*probe)) {
        status = inspector.inspect(*probe, inspect);
        return;
      }
    }
    status = InspectUnknown(*probe, inspect);
  });
}

}  // namespace tools::cli
