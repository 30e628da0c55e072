// Writing modules back as resource scripts.
#include "tools/rc/decompile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/byte_reader.h"
#include "platform/module/icon.h"
#include "platform/module/string_table.h"
#include "tools/rc/constants.h"
#include "tools/rc/ico_file.h"
#include "platform/dosfs/ansi.h"

namespace tools::rc {

using namespace platform::module;

namespace {

constexpr std::uint32_t kWsTabStop = 0x00010000, kWsGroup = 0x00020000, kWsBorder = 0x00800000;
// A resource with exactly these flags is written without memory keywords.
constexpr std::uint16_t kDefaultFlags = kResourceMoveable | kResourcePure | kResourceDiscardable;

// `digits` is the least number of hex digits, so Hex(0x2A, 4) gives 0x002A and Hex(0x2A) gives
// 0x2A. The buffer holds the prefix, eight digits and the terminator; asking for more than 13
// digits would cut the text.
std::string Hex(std::uint32_t value, int digits = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// `style` relative to `defaults`: the bits to add by name, then NOT for each default bit missing.
// Empty when style equals defaults.
std::string StyleDelta(std::uint32_t style, std::uint32_t defaults, StyleContext context) {
  std::string out;
  // With defaults 0x50010000 and style 0x58000000, `added` is 0x08000000 and `removed` is
  // 0x00010000. The two never share a bit, so the order in which they are written does not change
  // the result.
  std::uint32_t added = style & ~defaults, removed = defaults & ~style;
  if (added != 0) out = NameStyleBits(added, context);
  for (const StyleName& n : StyleNames(context)) {
    // Only true flags can be taken away by name. A value of an enumerated field has a mask wider
    // than the value, and NOT on its name would not describe the whole field. A flag of several
    // bits needs all of them missing.
    if (n.mask == n.value && (removed & n.mask) == n.mask) {
      out += (out.empty() ? "NOT " : " | NOT ") + std::string(n.name);
      // Clearing the bits keeps a later, less specific name from listing them again, and leaves in
      // `removed` just what has no name.
      removed &= ~n.mask;
    }
  }
  if (removed != 0) out += (out.empty() ? "NOT " : " | NOT ") + Hex(removed);
  return out;
}

// 0xFFFF is -1 in 16 bits, and is written that way because it is the customary id of controls that
// are never addressed.
std::string IdText(std::uint16_t id) { return id == 0xFFFF ? "-1" : std::to_string(id); }

// Gives the keywords with a space before each, so the result can follow the statement's keyword
// directly. Once the flags differ from the defaults, the first three choices are all spelled out,
// not just the one that differs: PRELOAD alone becomes " FIXED IMPURE PRELOAD". DISCARDABLE has no
// opposite keyword here; leaving it out says it is off.
std::string MemoryFlags(std::uint16_t flags, std::uint16_t defaults) {
  if (flags == defaults) return "";
  std::string out;
  out += flags & kResourceMoveable ? " MOVEABLE" : " FIXED";
  out += flags & kResourcePure ? " PURE" : " IMPURE";
  out += flags & kResourcePreload ? " PRELOAD" : " LOADONCALL";
  if (flags & kResourceDiscardable) out += " DISCARDABLE";
  return out;
}

// Tries the short statements first and falls back to CONTROL, which can name a class and carry
// text for any of them. A short form is used only if its syntax has room for what the item holds.
// The defaults passed to withStyle must equal the parser's for that keyword: a bit left out here
// is put back there.
std::string ControlStatement(const DialogItem& item) {
  const std::uint32_t base = kWsChild | kWsVisible;
  const StyleContext context = StyleContextOf(item.controlClass);
  // An ordinal is written as a bare number, since in quotes it would be read back as text.
  auto text = [&] { return item.textOrdinal ? std::to_string(*item.textOrdinal) : QuoteScriptString(item.text); };
  auto box = [&](bool withSize = true) {
    std::string out = std::to_string(item.x) + ", " + std::to_string(item.y);
    if (withSize) out += ", " + std::to_string(item.cx) + ", " + std::to_string(item.cy);
    return out;
  };
  // A control whose style equals the defaults gets no style argument at all, not even the comma.
  auto withStyle = [&](std::string statement, std::uint32_t defaults) {
    std::string delta = StyleDelta(item.style, base | defaults, context);
    return delta.empty() ? statement : statement + ", " + delta;
  };
  const std::uint32_t kind = item.style & 0x1F;
  const bool plainText = !item.textOrdinal;
  const std::string id = IdText(item.id);
  // Button kinds 0 and 1 have their own keywords, and the kind itself serves as part of the
  // defaults. For style 0x50010001 the kind is 1, the defaults come to 0x50000000 | 0x1 |
  // 0x00010000, and DEFPUSHBUTTON is written without a style. Text given by ordinal is excluded
  // because the parser takes only a quoted string in these statements.
  if (item.controlClass == ControlClass::kButton && plainText && (kind & 0xF) <= 1 && (item.style & 0x10) == 0) {
    const char* keyword = (kind & 0xF) == 0 ? "PUSHBUTTON      " : "DEFPUSHBUTTON   ";
    return withStyle(keyword + text() + ", " + id + ", " + box(), (kind & 0xF) | kWsTabStop);
  }
  if (item.controlClass == ControlClass::kStatic && plainText && kind <= 2) {
    const char* keyword = kind == 0 ? "LTEXT           " : kind == 1 ? "CTEXT           " : "RTEXT           ";
    return withStyle(keyword + text() + ", " + id + ", " + box(), kind | kWsGroup);
  }
  // Unlike the text statements above, ICON may name its image by number, so plainText is not
  // required.
  if (item.controlClass == ControlClass::kStatic && kind == 3) {
    return withStyle("ICON            " + text() + ", " + id + ", " + box(), 0x3);
  }
  // EDITTEXT and LISTBOX have no place for text; an item that has some must go to CONTROL or the
  // text would be lost.
  if (item.controlClass == ControlClass::kEdit && plainText && item.text.empty()) {
    return withStyle("EDITTEXT        " + id + ", " + box(), kWsBorder | kWsTabStop);
  }
  if (item.controlClass == ControlClass::kListBox && plainText && item.text.empty()) {
    return withStyle("LISTBOX         " + id + ", " + box(), 0x1 | kWsBorder);
  }
  // Appended, not "\"" + std::string(...): GCC 12 warns falsely of overlapping copies (-Wrestrict).
  std::string cls = item.controlClass == ControlClass::kNamed
                        ? QuoteScriptString(item.className)
                        : std::string("\"").append(ControlClassName(item.controlClass)) + "\"";
  // CONTROL implies only WS_CHILD and WS_VISIBLE, and its style argument is required by the
  // parser, hence the "0" when nothing differs.
  std::string style = StyleDelta(item.style, base, context);
  return "CONTROL         " + text() + ", " + id + ", " + cls + ", " + (style.empty() ? "0" : style) + ", " + box();
}

// Writes the children of `block` between BEGIN and END, not the block's own key; the caller has
// already written the line that introduces it. Nested blocks recurse with one more level of
// indent.
void DecompileVersionBlock(std::ostringstream& out, const VersionBlock& block, VersionLayout layout, int depth) {
  std::string indent(4 * depth, ' ');
  out << indent << "BEGIN\n";
  for (const VersionBlock& child : block.children) {
    // A child with neither children nor a value, and not marked as text, is taken as an empty
    // BLOCK. An empty text value still becomes a VALUE with "".
    if (!child.children.empty() || (child.value.empty() && !child.isText)) {
      out << indent << "    BLOCK " << QuoteScriptString(child.key) << "\n";
      DecompileVersionBlock(out, child, layout, depth + 1);
    } else if (child.isText) {
      out << indent << "    VALUE " << QuoteScriptString(child.key) << ", " << QuoteScriptString(child.Text(layout))
          << "\n";
    } else {
      out << indent << "    VALUE " << QuoteScriptString(child.key);
      base::ByteReader words(child.value);
      // The loop ends when fewer than two bytes remain, so five bytes give two words here and the
      // fifth goes into the comment below. That comment has to be last on the line, as it hides
      // whatever follows it.
      for (std::uint16_t word = 0; words.ReadU16(word);) out << ", " << Hex(word, 4);
      if (child.value.size() % 2) out << "  // and one more byte, " << Hex(child.value.back(), 2);
      out << "\n";
    }
  }
  out << indent << "END\n";
}

}  // namespace

// Builds the literal byte by byte in the ANSI code page and converts it once at the end. The
// escapes are plain ASCII, which the conversion leaves as it is, while bytes from 0x80 up pass
// through the loop unescaped.
std::string QuoteScriptString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\"\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      // Always three octal digits, so that a digit following in the text is not drawn into the
      // escape: byte 1 and then "2" gives \0012.
      std::snprintf(escape, sizeof escape, "\\%03o", b);
      out += escape;
    } else {
      out += c;
    }
  }
  out += "\"";
  return platform::dosfs::AnsiToUtf8(out);
}

std::string DecompileDialog(const ResourceId& id, const DialogTemplate& dialog) {
  std::ostringstream out;
  out << id.ToString() << " DIALOG " << dialog.x << ", " << dialog.y << ", " << dialog.cx << ", " << dialog.cy << "\n";
  std::uint32_t style = dialog.style & ~kDsSetFont;  // FONT says it
  // STYLE is written even when it is 0, because a dialog without the statement gets the parser's
  // default style instead.
  out << "STYLE " << NameStyleBits(style, StyleContext::kDialog) << "\n";
  if (!dialog.caption.empty()) {
    out << "CAPTION " << QuoteScriptString(dialog.caption) << "\n";
    // WS_CAPTION is made of two bits, so the whole mask is compared; a dialog with only the border
    // bit does not count as having it. The note matters because CAPTION turns the style on when
    // the script is compiled.
    if ((dialog.style & kWsCaption) != kWsCaption) out << "// the template has a caption but no WS_CAPTION style\n";
  }
  if (dialog.font) out << "FONT " << dialog.font->pointSize << ", " << QuoteScriptString(dialog.font->faceName) << "\n";
  if (dialog.menu) out << "MENU " << dialog.menu->ToString() << "\n";
  if (!dialog.className.empty()) out << "CLASS " << QuoteScriptString(dialog.className) << "\n";
  out << "BEGIN\n";
  for (const DialogItem& item : dialog.items) {
    out << "    " << ControlStatement(item) << "\n";
    if (!item.extra.empty()) out << "    // the control above has " << item.extra.size() << " extra bytes\n";
  }
  out << "END\n";
  return out.str();
}

std::string DecompileVersion(const ResourceId& id, const VersionInfo& info) {
  std::ostringstream out;
  out << id.ToString() << " VERSIONINFO\n";
  if (info.fixed) {
    const FixedFileInfo& f = *info.fixed;
    // Each 32-bit half holds two numbers, the high word first: 0x00010002 and 0x00030004 are
    // written as 1, 2, 3, 4.
    out << "FILEVERSION " << (f.fileVersionMS >> 16) << ", " << (f.fileVersionMS & 0xFFFF) << ", "
        << (f.fileVersionLS >> 16) << ", " << (f.fileVersionLS & 0xFFFF) << "\n";
    out << "PRODUCTVERSION " << (f.productVersionMS >> 16) << ", " << (f.productVersionMS & 0xFFFF) << ", "
        << (f.productVersionLS >> 16) << ", " << (f.productVersionLS & 0xFFFF) << "\n";
    out << "FILEFLAGSMASK " << Hex(f.fileFlagsMask) << "\nFILEFLAGS " << Hex(f.fileFlags) << "\nFILEOS "
        << Hex(f.fileOS) << "\nFILETYPE " << Hex(f.fileType) << "\nFILESUBTYPE " << Hex(f.fileSubtype) << "\n";
    if (f.fileDateMS != 0 || f.fileDateLS != 0)
      out << "// file date " << Hex(f.fileDateMS, 8) << " " << Hex(f.fileDateLS, 8) << "\n";
  } else {
    out << "// no fixed version record\n";
  }
  // The root's BEGIN and END serve as the body of the VERSIONINFO statement, which is why its key
  // does not appear.
  DecompileVersionBlock(out, info.root, info.layout, 0);
  return out.str();
}

base::Result<std::string> DecompileModule(const NeModule& module, const DecompileOptions& options) {
  std::ostringstream out;
  bool stringsDone = false;
  for (const ResourceEntry& entry : module.resources) {
    base::Bytes data = module.Data(entry);
    const std::string name = entry.name.ToString();
    // A type given by name has no number to switch on, so it is reported here by its size.
    if (!entry.type.IsNumber()) {
      out << "// resource " << name << " of type " << entry.type.ToString() << ": " << data.size() << " bytes\n\n";
      continue;
    }
    switch (static_cast<ResourceType>(entry.type.number())) {
      case ResourceType::kLanguage: {
        std::uint16_t code = 0;
        // The low ten bits are the primary language and the upper six the sublanguage: 0x0409
        // gives 0x09, 0x01. Data too short for a word produces no statement.
        if (base::ByteReader(data).ReadU16(code)) {
          out << "LANGUAGE " << Hex(code & 0x3FF, 2) << ", " << Hex(code >> 10, 2) << "\n\n";
        }
        break;
      }
      case ResourceType::kString: {
        // All blocks go into one STRINGTABLE where the first block stands.
        if (stringsDone) break;
        stringsDone = true;
        // The one statement takes its memory flags from the first string block; those of the later
        // blocks are not looked at.
        out << "STRINGTABLE" << MemoryFlags(entry.flags, kDefaultFlags) << "\nBEGIN\n";
        for (const ResourceEntry& block : module.resources) {
          if (!block.type.Matches(ResourceType::kString)) continue;
          auto texts = ParseStringBlock(module.Data(block));
          // Blocks are numbered from 1, and the ids below are worked out from that number, so a
          // named block or block 0 cannot be placed.
          if (!block.name.IsNumber() || block.name.number() == 0 || !texts) {
            out << "    // string block " << block.name.ToString()
                << " cannot be read: " << (texts ? "it is not numbered" : texts.error()) << "\n";
            continue;
          }
          for (unsigned i = 0; i < 16; ++i) {
            const std::string& text = (*texts)[i];
            // Empty text stands for an unused slot of the block's sixteen, so no line is written
            // for it.
            if (text.empty()) continue;
            // Block 251, slot 0 is string (251 - 1) * 16 + 0 = 4000.
            out << "    " << ((block.name.number() - 1u) * 16 + i) << ", " << QuoteScriptString(text) << "\n";
          }
        }
        out << "END\n\n";
        break;
      }
      case ResourceType::kDialog: {
        auto dialog = ParseDialogTemplate(data);
        if (!dialog) {
          out << "// dialog " << name << " cannot be read: " << dialog.error() << "\n\n";
          break;
        }
        std::string text = DecompileDialog(entry.name, *dialog);
        std::string flags = MemoryFlags(entry.flags, kDefaultFlags);
        // The offset 7 stops just before the space that ends " DIALOG ", and the flags bring their
        // own leading space, so they land between the keyword and x.
        if (!flags.empty()) text.insert(text.find(" DIALOG ") + 7, flags);
        out << text << "\n";
        break;
      }
      case ResourceType::kIcon: break;  // written with its group
      case ResourceType::kGroupIcon: {
        auto group = ParseIconGroup(data);
        if (!group) {
          out << "// icon group " << name << " cannot be read: " << group.error() << "\n\n";
          break;
        }
        std::vector<IcoImage> images;
        std::string summary;
        for (const IconDirEntry& e : group->entries) {
          // Width and height are single bytes in which 0 stands for 256.
          summary += (summary.empty() ? "" : ", ") + std::to_string(e.width ? e.width : 256) + "x" +
                     std::to_string(e.height ? e.height : 256) + " " + std::to_string(e.bitCount) + "-bit";
          const ResourceEntry* image = module.Find(ResourceType::kIcon, e.id);
          if (image == nullptr) {
            // An image that is not in the module is named in the summary but left out of the .ico
            // file; the remaining images are still written.
            summary += " (missing)";
            continue;
          }
          base::Bytes bytes = module.Data(*image);
          IcoImage ico{e, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
          // The resource's data can be longer than the image, so it is cut to the size in the
          // directory entry. It is never extended.
          if (e.bytesInRes <= ico.data.size()) ico.data.resize(e.bytesInRes);
          images.push_back(std::move(ico));
        }
        if (options.iconFolder) {
          std::filesystem::path file = *options.iconFolder / (name + ".ico");
          std::vector<std::uint8_t> bytes = WriteIcoFile(images);
          std::ofstream ico(file, std::ios::binary | std::ios::trunc);
          ico.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
          // This also catches a file that could not be opened, since the stream is then already in
          // a failed state. The error ends the whole call and the script built so far is dropped.
          if (!ico) return base::Error{"cannot write " + file.string()};
          out << name << " ICON" << MemoryFlags(entry.flags, kDefaultFlags) << " "
              << QuoteScriptString(file.generic_string()) << "  // " << summary << "\n\n";
        } else {
          out << "// " << name << " ICON: " << summary << "\n\n";
        }
        break;
      }
      case ResourceType::kVersion: {
        auto info = ParseVersionInfo(data);
        if (!info) {
          out << "// version resource " << name << " cannot be read: " << info.error() << "\n\n";
          break;
        }
        out << DecompileVersion(entry.name, *info) << "\n";
        break;
      }
      default:
        out << "// resource " << name << " of type " << entry.type.ToString() << ": " << data.size() << " bytes\n\n";
        break;
    }
  }
  return out.str();
}

}  // namespace tools::rc
