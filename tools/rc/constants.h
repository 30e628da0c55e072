// The named constants a resource script may use without defining them (window, dialog and control
// styles, version-record values, language ids, dialog button ids), and the tables that turn style
// bits back into those names.
//
// These values are facts of the module format, used as they are. A script that includes a header
// of the usual system definitions needs none of it: `#include <...>` is accepted and ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/module/dialog_template.h"

namespace tools::rc {

std::optional<std::int64_t> LookupConstant(std::string_view name);

// One name of a style: a flag when mask == value, else one value of an enumerated field (the
// button kinds, the static kinds) within `mask`.
struct StyleName {
  std::string_view name;
  std::uint32_t mask;
  std::uint32_t value;
};

enum class StyleContext { kDialog, kButton, kEdit, kStatic, kListBox, kScrollBar, kComboBox, kOther };

// The context of a control class's style bits.
StyleContext StyleContextOf(platform::module::ControlClass cls);

// The names for one context, most specific first.
std::span<const StyleName> StyleNames(StyleContext context);

// "WS_BORDER | WS_VSCROLL | 0x00000400": the bits of `style` by name, the rest in hex; "0" when
// `style` is 0.
std::string NameStyleBits(std::uint32_t style, StyleContext context);

}  // namespace tools::rc
