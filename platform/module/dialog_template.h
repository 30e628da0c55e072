// Win16 dialog templates, parsed into plain structs for the window system.
//
// Reading a template is kept apart from building windows from it: the window system takes a
// DialogTemplate and never sees template bytes. Layout of a 16-bit template (little-endian):
//
//   u32 style             u8 item count          i16 x, y, cx, cy (dialog units)
//   menu   : 0x00 (none) | 0xFF u16 ordinal | NUL-terminated name
//   class  : NUL-terminated name ("" = the standard dialog class)
//   caption: NUL-terminated text
//   if style & DS_SETFONT (0x40): u16 point size, NUL-terminated face name
//   items, each:
//     i16 x, y, cx, cy    u16 id    u32 style
//     class: one byte 0x80..0x85 (button, edit, static, list box, scroll bar, combo box), else a
//            NUL-terminated class name whose first character is that byte
//     text : 0xFF u16 ordinal (a resource id, e.g. a static icon's icon) | NUL-terminated text
//     u8 count of extra bytes, then the bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/module/ne_module.h"

namespace platform::module {

// Style bits that the reader itself looks at, and a few that the window system will.
inline constexpr std::uint32_t kDsSetFont = 0x00000040;
inline constexpr std::uint32_t kDsModalFrame = 0x00000080;
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsChild = 0x40000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;

// The predefined control classes of a template item's class byte; kNamed for a class given by name.
enum class ControlClass : std::uint8_t {
  kNamed = 0,
  kButton = 0x80,
  kEdit = 0x81,
  kStatic = 0x82,
  kListBox = 0x83,
  kScrollBar = 0x84,
  kComboBox = 0x85,
};

// "Button", "Edit", ... for a predefined class; empty for kNamed.
std::string_view ControlClassName(ControlClass cls);

struct DialogItem {
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint16_t id = 0;  // 0xFFFF (-1) for controls without an id
  std::uint32_t style = 0;
  ControlClass controlClass = ControlClass::kNamed;
  std::string className;  // only for kNamed
  std::string text;       // ANSI; empty when textOrdinal is set
  std::optional<std::uint16_t> textOrdinal;
  std::vector<std::uint8_t> extra;
};

struct DialogFont {
  std::uint16_t pointSize = 0;
  std::string faceName;
};

struct DialogTemplate {
  std::uint32_t style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::optional<ResourceId> menu;
  std::string className;  // empty: the standard dialog class
  std::string caption;
  std::optional<DialogFont> font;  // present exactly when style has DS_SETFONT
  std::vector<DialogItem> items;
};

// Parses a template; bytes after the last item (padding) are ignored.
base::Result<DialogTemplate> ParseDialogTemplate(base::Bytes data);

// The module's dialog `id`, parsed; fails when absent or malformed.
base::Result<DialogTemplate> FindDialogTemplate(const NeModule& module, const ResourceId& id);

}  // namespace platform::module
