#include "platform/display/fltk/toolkit_preferences.h"

#include <cstdlib>

namespace platform::display::fltk {
namespace {

// $XDG_CONFIG_HOME/uqarn, or ~/.config/uqarn when it is unset or not absolute (as the XDG
// base directory rules have it); empty when neither can be found.
std::string PreferencesFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/uqarn";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/uqarn";
  return {};
}

}  // namespace

ToolkitPreferencesHome::ToolkitPreferencesHome() {
  const std::string folder = PreferencesFolder();
  if (folder.empty()) return;
  const char* home = std::getenv("HOME");
  home_ = home ? home : "";
  setenv("HOME", folder.c_str(), 1);
}

ToolkitPreferencesHome::~ToolkitPreferencesHome() {
  if (!home_) return;
  if (home_->empty()) {
    unsetenv("HOME");
  } else {
    setenv("HOME", home_->c_str(), 1);
  }
}

}  // namespace platform::display::fltk
