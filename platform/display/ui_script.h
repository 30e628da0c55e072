// UI scripts: the ordered list of interactions that the script backend expects and the answers it
// gives. The format is documented in docs/ui-script.md; this file only reads it.
//
// Scripts come from test authors but are parsed as hostile input all the same: every line, number
// and string is bounded, and a bad script gives "FILE:LINE: problem", never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display {

enum class StepKind : std::uint8_t {
  kMessage,      // a message box appears; answered with a button
  kDialog,       // a dialog from template `id` is created; later actions go to it
  kClick,        // click push button `id`
  kSelect,       // click item `index` of list `id`
  kDoubleClick,  // double-click item `index` of list `id`
  kClose,        // the frame's close box
  kKey,          // a key: escape, enter, tab, up, down, home, end
  kExpect,       // a check of a control's state
  kOpen,         // an open dialog appears; answered with a path or cancelled
  kSave,         // a save dialog appears; likewise
};

struct TextMatch {
  std::string text;  // UTF-8
  bool contains = false;  // "~=": the shown text need only contain it
  bool Matches(std::string_view shownUtf8) const;
};

enum class Check : std::uint8_t { kText, kEnabled, kDisabled, kVisible, kHidden, kCount, kSelected };

struct Step {
  StepKind kind = StepKind::kDialog;
  int line = 0;  // in the script file

  // What must match (message boxes, dialogs, file dialogs).
  std::optional<TextMatch> caption, text, title, filter, dir, name;
  std::optional<std::string> icon, buttons, defaultButton;

  int id = 0;             // template id (dialog), control id (actions, expect)
  int index = 0;          // list item (select, dblclick)
  std::optional<int> in;  // the dialog (template id) that an action or check is for
  int after = 1;          // act at the after-th look for input since this step came next
  std::string key;        // kKey

  Check check = Check::kText;  // kExpect
  int value = 0;               // kCount, kSelected

  std::string answer;     // message: a button name or "default"; open/save: a DOS path (UTF-8)
  bool cancel = false;    // open/save answered with cancel

  // The step as the script says it, for messages.
  std::string Describe() const;
};

struct UiScript {
  int screenWidth = 1024;
  int screenHeight = 768;
  std::string transcript;  // where to write the transcript; empty: nowhere
  std::vector<Step> steps;
};

struct UiScriptResult {
  std::optional<UiScript> script;
  std::string error;
};

UiScriptResult ParseUiScript(std::string_view text, std::string_view fileName);
UiScriptResult ReadUiScript(const std::string& hostPath);

}  // namespace platform::display
