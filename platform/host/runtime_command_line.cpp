// The runtime's command line; see runtime_command_line.h.
//
// A small parser of its own rather than the tool's option library: the runtime travels inside
// every update executable, and that library, with the stream and locale code it brings into a
// program that has none, made the stripped runtime 200 kB larger than this parser does, for six
// options.
#include "platform/host/runtime_command_line.h"

#include <csignal>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

namespace platform::host {
namespace {

constexpr std::string_view kDisplayValues = "fltk, tty, unattended or script:FILE";

// One option: its name without the dashes, and whether it takes a value.
struct Option {
  std::string_view name;
  bool takesValue;
};
constexpr Option kOptions[] = {
    {"help", false}, {"version", false}, {"unattended", false}, {"display", true}, {"profile", true},
    {"trusted-key", true}, {"no-verify", false},
};

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Takes one option; an empty string when it was taken, else what is wrong.
std::string TakeOption(RuntimeOptions& options, std::string_view name, std::string_view value,
                       const std::filesystem::path& currentFolder) {
  if (name == "help") {
    options.help = true;
  } else if (name == "version") {
    options.version = true;
  } else if (name == "profile") {
    if (value.empty()) return "--profile needs a file";
    options.profile = currentFolder / value;
  } else if (name == "trusted-key") {
    if (value.empty()) return "--trusted-key needs a file";
    options.trustedKeys.push_back(currentFolder / value);
  } else if (name == "no-verify") {
    options.noVerify = true;
  } else {
    std::optional<DisplaySetting> setting;
    if (name == "unattended") {
      setting = DisplaySetting{DisplayKind::kUnattended, {}};
    } else {
      setting = ParseDisplaySetting(value, currentFolder);
      // auto is the profile's own default; on the command line a display is named.
      if (!setting || setting->kind == DisplayKind::kAuto) {
        return "--display must be " + std::string(kDisplayValues) + ", not \"" + std::string(value) + "\"";
      }
    }
    if (options.display && (options.display->kind != setting->kind || options.display->script != setting->script)) {
      return "--unattended and --display name two displays; give one";
    }
    options.display = std::move(setting);
  }
  return {};
}

}  // namespace

RuntimeCommandLine ParseRuntimeCommandLine(std::span<const char* const> args, const std::filesystem::path& currentFolder) {
  RuntimeOptions options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
      if (!optionsEnded && arg.size() >= 2 && arg[0] == '-') return {std::nullopt, "unknown option " + std::string(arg)};
      // The update to apply; one only, so that a second file is not silently left out.
      if (arg.empty()) return {std::nullopt, "an empty update name"};
      if (!options.update.empty()) return {std::nullopt, "unexpected argument \"" + std::string(arg) + "\": one update at a time"};
      options.update = currentFolder / arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    const Option* option = FindOption(name);
    if (!option) return {std::nullopt, "unknown option --" + std::string(name)};
    std::string_view value;
    if (equals != std::string_view::npos) {
      if (!option->takesValue) return {std::nullopt, "--" + std::string(name) + " takes no value"};
      value = arg.substr(equals + 1);
    } else if (option->takesValue) {
      if (i + 1 == args.size()) return {std::nullopt, "--" + std::string(name) + " needs a value"};
      value = args[++i];
    }
    if (std::string problem = TakeOption(options, name, value, currentFolder); !problem.empty()) {
      return {std::nullopt, std::move(problem)};
    }
  }
  if (options.update.empty() && (options.noVerify || !options.trustedKeys.empty()) && !options.help && !options.version) {
    return {std::nullopt, std::string(options.noVerify ? "--no-verify" : "--trusted-key") +
                              " is for an update named on the command line (uqarn [OPTION]... UPDATE)"};
  }
  return {std::move(options), {}};
}

std::string RuntimeUsage() {
  return "Usage: uqarn [OPTION]... [UPDATE]\n"
         "Applies the update appended to this program: unpacks it, finds the file to update, rebuilds\n"
         "the new version and puts it in place. Without an update appended, asks for its four pieces.\n"
         "With UPDATE, applies that update executable the same way without running it; when a key is\n"
         "trusted (~/.config/uqarn/trusted/, /etc/uqarn/trusted/), only if UPDATE.minisig holds for it.\n"
         "\n"
         "  --display=fltk|tty|unattended|script:FILE\n"
         "                   where the questions are asked, in place of the host profile's display:\n"
         "                   windows on the X display, the terminal, nobody (each question gets the\n"
         "                   answer uqarn(1) lists, printed to standard error), or a UI script\n"
         "  --unattended     the same as --display=unattended\n"
         "  --profile FILE   the host profile to read, in place of $UQARN_HOST and\n"
         "                   ~/.config/uqarn/host.ini (see uqarn-host(5))\n"
         "  --trusted-key FILE\n"
         "                   trust this public key (repeatable) in place of the folders of trusted keys\n"
         "  --no-verify      apply UPDATE even when its signature is missing or does not hold\n"
         "  --help           print this help and exit\n"
         "  --version        print the version and exit\n"
         "\n"
         "Without --display the profile decides; by default the X display when one can be reached, else\n"
         "the terminal when standard input and output are one, else the run stops before it begins.\n"
         "\n"
         "Exit status: 0 the file was updated; 1 the update failed, was cancelled or was refused (UPDATE\n"
         "carries no payload or its signature does not hold); 2 a mistake on the\n"
         "command line or in the host profile, or no display to ask on; 3 a UI script saw a dialog it\n"
         "did not expect.\n";
}

std::optional<int> TakeRuntimeCommandLine(int argc, char** argv, std::string_view versionLine, RuntimeOptions& taken) {
  // From the first line written on: a reader that has gone fails the write, not the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<const char*> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  std::error_code ec;
  std::filesystem::path here = std::filesystem::current_path(ec);
  const RuntimeCommandLine line = ParseRuntimeCommandLine(args, here);
  if (!line.options) {
    std::fprintf(stderr, "uqarn: %s\n%s", line.error.c_str(), RuntimeUsage().c_str());
    return 2;
  }
  const RuntimeOptions& options = *line.options;
  if (options.help) {
    std::fputs(RuntimeUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%.*s\n", static_cast<int>(versionLine.size()), versionLine.data());
    return 0;
  }
  if (!options.profile.empty()) UseProfileFile(options.profile);
  if (options.display) {
    HostProfile profile = CurrentProfile();  // a bad profile ends the program here, with status 2
    profile.display = options.display->kind;
    profile.displayScript = options.display->script;
    SetCurrentProfile(std::move(profile));
  }
  taken = options;
  return std::nullopt;
}

}  // namespace platform::host
