// Resource encoders. Layouts are described beside their readers in platform/module.
#include "tools/rc/encode.h"

#include "tools/rc/byte_writer.h"

namespace tools::rc {

using base::Error;

// Turns resource structures into the bytes stored in a module, appending fields to a ByteWriter in
// exactly the order a reader expects them. Nothing marks where a field begins, so a wrong width or
// a stray NUL would shift all that follows. For this reason the string, dialog and version
// encoders return an Error for values that do not fit their fields, such as a string longer than
// its length byte can count. Version blocks are written recursively, with each length filled in
// after the children are known.
Result<std::vector<std::uint8_t>> EncodeStringBlock(const platform::module::StringBlock& block) {
  ByteWriter out;
  for (const std::string& text : block) {
    if (text.size() > 255) return Error{"string of " + std::to_string(text.size()) + " characters is longer than 255"};
    out.U8(static_cast<std::uint8_t>(text.size()));
    out.Text(text);
  }
  return out.Take();
}

Result<std::vector<std::uint8_t>> EncodeDialogTemplate(const platform::module::DialogTemplate& dialog) {
  using platform::module::ControlClass;
  if (dialog.items.size() > 255) return Error{"a dialog holds at most 255 controls"};
  // A NUL inside a text would end it early for the reader, and the rest would be taken for the
  // next fields.
  auto hasNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
  ByteWriter out;
  out.U32(dialog.style);
  out.U8(static_cast<std::uint8_t>(dialog.items.size()));
  out.I16(dialog.x), out.I16(dialog.y), out.I16(dialog.cx), out.I16(dialog.cy);
  // The first byte tells the cases apart: 0 for no menu, 0xFF for a number in the next word,
  // anything else the start of a name.
  if (!dialog.menu) {
    out.U8(0);
  } else if (dialog.menu->IsNumber()) {
    out.U8(0xFF);
    out.U16(dialog.menu->number());
  } else {
    out.CString(dialog.menu->name());
  }
  if (hasNul(dialog.className) || hasNul(dialog.caption)) return Error{"dialog text holds a NUL character"};
  out.CString(dialog.className);
  out.CString(dialog.caption);
  // The font fields exist only if this bit is set, so the bit and `dialog.font` must agree;
  // ParseDialog sees to that before it calls.
  if (dialog.style & platform::module::kDsSetFont) {
    if (!dialog.font) return Error{"dialog style asks for a font but none is given"};
    out.U16(dialog.font->pointSize);
    out.CString(dialog.font->faceName);
  }
  for (const auto& item : dialog.items) {
    out.I16(item.x), out.I16(item.y), out.I16(item.cx), out.I16(item.cy);
    out.U16(item.id);
    out.U32(item.style);
    if (item.controlClass != ControlClass::kNamed) {
      out.U8(static_cast<std::uint8_t>(item.controlClass));
    } else {
      if (item.className.empty() || static_cast<unsigned char>(item.className[0]) >= 0x80 || hasNul(item.className))
        return Error{"control class name \"" + item.className + "\" cannot be stored"};
      out.CString(item.className);
    }
    if (item.textOrdinal) {
      out.U8(0xFF);
      out.U16(*item.textOrdinal);
    } else {
      if (hasNul(item.text)) return Error{"control text holds a NUL character"};
      // 0xFF in the first byte announces an ordinal, as written above, so text starting with it
      // would be misread.
      if (!item.text.empty() && static_cast<unsigned char>(item.text[0]) == 0xFF)
        return Error{"control text cannot begin with the character 0xFF"};
      out.CString(item.text);
    }
    if (item.extra.size() > 255) return Error{"control has more than 255 extra bytes"};
    out.U8(static_cast<std::uint8_t>(item.extra.size()));
    out.Bytes(item.extra);
  }
  return out.Take();
}

std::vector<std::uint8_t> EncodeIconGroup(const platform::module::IconGroup& group) {
  ByteWriter out;
  out.U16(0);
  out.U16(1);
  // The header is a zero word, the type 1 for icons, and the number of entries that follow.
  out.U16(static_cast<std::uint16_t>(group.entries.size()));
  for (const auto& e : group.entries) {
    out.U8(e.width), out.U8(e.height), out.U8(e.colorCount), out.U8(e.reserved);
    out.U16(e.planes), out.U16(e.bitCount), out.U32(e.bytesInRes), out.U16(e.id);
  }
  return out.Take();
}

namespace {

// Writes `node` at the writer's position, which is 4-aligned from the resource's start.
bool WriteVersionNode(ByteWriter& out, const VersionNode& node, std::string& error) {
  std::size_t start = out.size();
  out.U16(0);  // length, patched below
  // May be cut to 16 bits here; the test after the children rejects the block in that case, so the
  // cut value is not returned to a caller.
  out.U16(static_cast<std::uint16_t>(node.value.size()));
  out.CString(node.key);
  // The value starts on a 4-byte boundary. For the key "AB" at the start of a resource, the two
  // words and the key with its NUL take 7 bytes, so one byte is added.
  out.PadTo(4);
  out.Bytes(node.value);
  for (const VersionNode& child : node.children) {
    // Padding goes before a child and not after it, so it counts in the parent's length but not in
    // that of the child before it.
    out.PadTo(4);
    if (!WriteVersionNode(out, child, error)) return false;
  }
  std::size_t length = out.size() - start;
  if (length > 0xFFFF || node.value.size() > 0xFFFF) {
    error = "version block \"" + node.key + "\" is longer than 65535 bytes";
    return false;
  }
  out.PatchU16(start, static_cast<std::uint16_t>(length));
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> EncodeVersionInfo16(const VersionNode& root) {
  ByteWriter out;
  std::string error;
  // The root begins at offset 0 of a fresh writer, which gives the alignment WriteVersionNode
  // relies on.
  if (!WriteVersionNode(out, root, error)) return Error{error};
  return out.Take();
}

std::vector<std::uint8_t> EncodeFixedFileInfo(const platform::module::FixedFileInfo& info) {
  ByteWriter out;
  // Thirteen 32-bit values, 52 bytes in all; the order of the list is the layout of the record.
  for (std::uint32_t v : {info.signature, info.strucVersion, info.fileVersionMS, info.fileVersionLS,
                          info.productVersionMS, info.productVersionLS, info.fileFlagsMask, info.fileFlags, info.fileOS,
                          info.fileType, info.fileSubtype, info.fileDateMS, info.fileDateLS})
    out.U32(v);
  return out.Take();
}

}  // namespace tools::rc
