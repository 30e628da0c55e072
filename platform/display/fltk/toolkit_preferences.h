// Where the toolkit keeps its preferences (its options, the file chooser's favourites).
//
// FLTK 1.3 writes them to $HOME/.fltk/, read from HOME when a preferences object is made, where a
// desktop expects settings under $XDG_CONFIG_HOME. While a ToolkitPreferencesHome lives, HOME
// names $XDG_CONFIG_HOME/uqarn (~/.config/uqarn without it), so that the files the toolkit makes
// meanwhile go to $XDG_CONFIG_HOME/uqarn/.fltk/. It is held only around the toolkit's first
// reading of its options and the making of its first file chooser, on the thread that runs the
// windows; the toolkit keeps the path it read, and the rest of the program sees HOME as it was.
#pragma once

#include <optional>
#include <string>

namespace platform::display::fltk {

class ToolkitPreferencesHome {
 public:
  ToolkitPreferencesHome();
  ~ToolkitPreferencesHome();
  ToolkitPreferencesHome(const ToolkitPreferencesHome&) = delete;
  ToolkitPreferencesHome& operator=(const ToolkitPreferencesHome&) = delete;

 private:
  std::optional<std::string> home_;  // HOME as it was; nothing when it was not changed
};

}  // namespace platform::display::fltk
