// Reading Win16 dialog templates. See dialog_template.h for the layout.
#include "platform/module/dialog_template.h"

namespace platform::module {

// kNamed gives an empty view, because such a control carries its class in DialogItem::className.
// The other views point at literals and never expire.
std::string_view ControlClassName(ControlClass cls) {
  switch (cls) {
    case ControlClass::kButton: return "Button";
    case ControlClass::kEdit: return "Edit";
    case ControlClass::kStatic: return "Static";
    case ControlClass::kListBox: return "ListBox";
    case ControlClass::kScrollBar: return "ScrollBar";
    case ControlClass::kComboBox: return "ComboBox";
    case ControlClass::kNamed: break;
  }
  return {};
}

namespace {

// Reads one control and leaves the reader at the start of the next, so items can only be read in
// order. `index` serves the error messages alone.
base::Result<DialogItem> ReadItem(base::ByteReader& reader, std::size_t index) {
  auto fail = [index](const char* what) {
    return base::Error{"dialog item " + std::to_string(index) + " is cut short in its " + what};
  };
  DialogItem item;
  if (!reader.ReadI16(item.x) || !reader.ReadI16(item.y) || !reader.ReadI16(item.cx) || !reader.ReadI16(item.cy) ||
      !reader.ReadU16(item.id) || !reader.ReadU32(item.style))
    return fail("position, id or style");
  std::uint8_t classByte;
  if (!reader.ReadU8(classByte)) return fail("class");
  if (classByte & 0x80) {
    // Checked before the cast, so that a byte past kComboBox never becomes a ControlClass.
    if (classByte > static_cast<std::uint8_t>(ControlClass::kComboBox))
      return base::Error{"dialog item " + std::to_string(index) + " has unknown class byte " + std::to_string(classByte)};
    item.controlClass = static_cast<ControlClass>(classByte);
  } else {
    // The class byte was the first character of the name (an empty name is just its NUL).
    reader.Seek(reader.offset() - 1);
    if (!reader.ReadCString(item.className)) return fail("class name");
  }
  std::uint8_t first;
  if (!reader.ReadU8(first)) return fail("text");
  // 0xFF marks a number in place of a string: the bytes FF 05 00 give textOrdinal 5.
  if (first == 0xFF) {
    std::uint16_t ordinal;
    if (!reader.ReadU16(ordinal)) return fail("text ordinal");
    item.textOrdinal = ordinal;
  } else {
    // The byte just read is the first character of the text, or the NUL of an empty one, so it is
    // read again as part of the string.
    reader.Seek(reader.offset() - 1);
    if (!reader.ReadCString(item.text)) return fail("text");
  }
  std::uint8_t extraCount;
  base::Bytes extra;
  // The count may be 0. The bytes are copied into the item, so they do not depend on the
  // template's data.
  if (!reader.ReadU8(extraCount) || !reader.ReadBytes(extraCount, extra)) return fail("extra bytes");
  item.extra.assign(extra.begin(), extra.end());
  return item;
}

}  // namespace

// Walks the template once from front to back. Menu, class, caption and font vary in length, so
// each field's place is known only after those before it are read. Bytes left over after the last
// item are ignored.
base::Result<DialogTemplate> ParseDialogTemplate(base::Bytes data) {
  base::ByteReader reader(data);
  DialogTemplate dialog;
  std::uint8_t count;
  if (!reader.ReadU32(dialog.style) || !reader.ReadU8(count) || !reader.ReadI16(dialog.x) ||
      !reader.ReadI16(dialog.y) || !reader.ReadI16(dialog.cx) || !reader.ReadI16(dialog.cy))
    return base::Error{"dialog template is cut short in its header"};

  std::uint8_t first;
  if (!reader.ReadU8(first)) return base::Error{"dialog template is cut short in its menu"};
  // The menu field has three forms: 0xFF and a number, a lone 0 for no menu, or a name. The 0 is
  // the whole field, so only a name needs the step back.
  if (first == 0xFF) {
    std::uint16_t ordinal;
    if (!reader.ReadU16(ordinal)) return base::Error{"dialog template is cut short in its menu"};
    dialog.menu = ResourceId(ordinal);
  } else if (first != 0) {
    reader.Seek(reader.offset() - 1);
    std::string name;
    if (!reader.ReadCString(name)) return base::Error{"dialog template is cut short in its menu name"};
    dialog.menu = ResourceId::Named(name);
  }
  if (!reader.ReadCString(dialog.className)) return base::Error{"dialog template is cut short in its class"};
  if (!reader.ReadCString(dialog.caption)) return base::Error{"dialog template is cut short in its caption"};
  // The font fields are present only with this style bit. Reading them without it would take the
  // first item's bytes for a font and shift everything after.
  if (dialog.style & kDsSetFont) {
    DialogFont font;
    if (!reader.ReadU16(font.pointSize) || !reader.ReadCString(font.faceName))
      return base::Error{"dialog template is cut short in its font"};
    dialog.font = std::move(font);
  }
  // The count is a single byte, so there are at most 255 items. One bad item fails the whole
  // template; no partial dialog is returned.
  for (std::size_t i = 0; i < count; ++i) {
    auto item = ReadItem(reader, i);
    if (!item) return base::Error{item.error()};
    dialog.items.push_back(std::move(item).value());
  }
  return dialog;
}

// Both failures name the dialog: one when the module has no such resource, the other as a prefix
// to the parser's message, which by itself does not tell which dialog was damaged.
base::Result<DialogTemplate> FindDialogTemplate(const NeModule& module, const ResourceId& id) {
  const ResourceEntry* entry = module.Find(ResourceType::kDialog, id);
  if (entry == nullptr) return base::Error{"no dialog " + id.ToString()};
  auto dialog = ParseDialogTemplate(module.Data(*entry));
  if (!dialog) return base::Error{"dialog " + id.ToString() + ": " + dialog.error()};
  return dialog;
}

}  // namespace platform::module
