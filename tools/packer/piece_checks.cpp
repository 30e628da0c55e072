// The pieces of an update executable against what the runtime does with them; see piece_checks.h.
#include "tools/packer/piece_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/dosfs/ansi.h"
#include "platform/gdi/dib.h"
#include "platform/module/dialog_template.h"
#include "platform/module/ne_module.h"
#include "platform/module/string_table.h"
#include "platform/user/dialog.h"
#include "shell/language_resources.h"
#include "tools/packer/payload_format.h"
#include "ui/splash_picture.h"
#include "ui/readme_viewer.h"

namespace tools::packer {

namespace {

namespace gdi = platform::gdi;
namespace module = platform::module;

// Builds a phrase: one part stands alone, two give "a and b", three give "a, b and c".
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

// The runtime's own resources: an NE module built into it, holding the application title.
bool CarriesRuntimeResources(std::span<const std::uint8_t> file) {
  constexpr std::string_view kMz = "MZ";
  // The module may begin at any byte of the file, and the letters MZ also occur by chance or at
  // the head of other executables. So a match that is not an NE module, does not parse or has no
  // title only moves the search on by one byte.
  for (auto at = file.begin(); (at = std::search(at, file.end(), kMz.begin(), kMz.end())) != file.end(); ++at) {
    const auto rest = file.subspan(static_cast<std::size_t>(at - file.begin()));
    if (module::IdentifyExecutable(rest) != module::ExecutableKind::kNe) continue;
    const auto parsed = module::ParseNeModule(rest);
    if (!parsed) continue;
    const auto title = module::FindString(*parsed, shell::kAppTitleText);
    if (title && !title->empty()) return true;
  }
  return false;
}

// Judges a byte as Windows-1252 text. NUL and the control characters not listed fall to the
// default and are refused, while 0xE9, an accented letter, passes.
bool IsTextByte(unsigned char byte, bool last) {
  switch (byte) {
    case '\t': case '\n': case '\v': case '\f': case '\r': return true;
    case 0x1A: return last;  // the end-of-file mark of old DOS texts
    case 0x7F: return false;
    // The five bytes that Windows-1252 leaves undefined.
    case 0x81: case 0x8D: case 0x8F: case 0x90: case 0x9D: return false;
    default: return byte >= 0x20;
  }
}

std::string LineOf(std::span<const std::uint8_t> text, std::size_t at) {
  return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

std::string CodePoint(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

}  // namespace

// The trailer is looked for first because a finished update executable still begins with the
// runtime and would pass the tests below.
std::optional<std::string> CheckRuntime(std::span<const std::uint8_t> file) {
  if (HasTrailer(file)) return "already an update executable (it ends with a payload); give the runtime uqarn itself";
  constexpr std::uint8_t kElf[] = {0x7F, 'E', 'L', 'F'};
  // The 20 bytes asked for here cover the reads of bytes 5, 16 and 17 that follow.
  const bool elf = file.size() >= 20 && std::equal(std::begin(kElf), std::end(kElf), file.begin());
  // The object type (executable or position-independent executable), in the file's own byte order.
  const std::uint32_t type = !elf ? 0 : file[5] == 2 ? (file[16] << 8 | file[17]) : (file[16] | file[17] << 8);
  // Type 3 is also that of shared libraries, so this test alone does not settle it; the resources
  // looked for next do.
  if (!elf || (type != 2 && type != 3)) return "not the runtime (uqarn): not an executable program of this system";
  if (!CarriesRuntimeResources(file)) {
    return "not the runtime (uqarn): an executable without the runtime's own resources (its application title)";
  }
  return std::nullopt;
}

std::optional<std::string> CheckLanguageLibrary(std::span<const std::uint8_t> file) {
  constexpr const char* kNotOne = "not a language library (an NE resource module, as uqarn-tool lang makes)";
  if (module::IdentifyExecutable(file) != module::ExecutableKind::kNe) return kNotOne;
  const auto parsed = module::ParseNeModule(file);
  if (!parsed) return kNotOne;
  // Absent strings and dialogs are gathered, so that one message names them all. A control that
  // cannot be made ends the check at once instead.
  std::vector<std::string> problems;
  for (const shell::LanguageResource& string : shell::kLanguageStrings) {
    const auto text = module::FindString(*parsed, string.id);
    // An empty string counts as absent, since the runtime would show nothing.
    if (!text || text->empty()) problems.push_back("string " + std::to_string(string.id) + " (" + string.use + ")");
  }
  for (const shell::LanguageResource& dialog : shell::kLanguageDialogs) {
    const std::string name = "dialog " + std::to_string(dialog.id) + " (" + dialog.use + ")";
    const auto found = module::FindDialogTemplate(*parsed, dialog.id);
    if (!found) {
      problems.push_back(name);
      continue;
    }
    for (const module::DialogItem& item : found->items) {
      if (platform::user::CanMakeControl(item)) continue;
      // Appended, not "\"" + std::string(...): GCC 12 warns falsely of overlapping copies (-Wrestrict).
      std::string kind;
      // A class given by name is quoted and turned from ANSI to UTF-8 for the message; a
      // predefined class has no text of its own and gets its name from its code.
      if (item.controlClass == module::ControlClass::kNamed) {
        kind.append("\"").append(platform::dosfs::AnsiToUtf8(item.className)).append("\"");
      } else {
        kind = module::ControlClassName(item.controlClass);
      }
      return "a language library whose " + name + " holds a control of class " + kind +
             ", which the runtime cannot make: the dialog would not appear";
    }
  }
  if (!problems.empty()) return "a language library without " + Join(problems) + ", which the runtime shows";
  return std::nullopt;
}

// Runs the runtime's own parsing and drawing steps in their order, each relying on the one before.
// The warning is added only to a picture that passed them all.
std::optional<std::string> CheckSplashPicture(std::span<const std::uint8_t> file, std::vector<std::string>& warnings) {
  const auto dib = ui::ParseDibFile(file);
  if (!dib) return dib.error();
  const ui::DibLayout layout = ui::ReadDibLayout(*dib);
  // Comes before the request below, which uses the width and height as extents and as the number
  // of scan lines.
  if (layout.height <= 0 || layout.width <= 0) {
    return "a BMP picture of " + std::to_string(layout.width) + " by " + std::to_string(layout.height) +
           " pixels as the runtime reads it, which it does not draw (a top-down picture has a negative height;"
           " save it bottom-up)";
  }
  // Drawn as the splash screen draws it: the whole picture from its first scan line.
  const ui::DibSpans spans = ui::SplitDib(*dib);
  const auto header = gdi::ReadDibHeader(spans.info);
  if (!header) {
    return "a BMP picture of " + std::to_string(layout.bitCount) + " bits per pixel, compression " +
           std::to_string(gdi::ReadDibInfoFields(dib->block).compression) +
           ", which the runtime does not draw (it draws 1, 4, 8, 16, 24 and 32 bits, uncompressed or run-length)";
  }
  gdi::DibCut cut;
  const gdi::DibRequest request{0, 0, layout.width, layout.height, 0, layout.height};
  if (!gdi::CutDib({spans.info, spans.bits, {}}, request, cut)) {
    return "a BMP picture of " + std::to_string(layout.width) + " by " + std::to_string(layout.height) +
           " pixels, more than the runtime draws";
  }
  // Fewer lines than the height means that the pixel data stops early: a picture of 480 rows with
  // data for 300 is refused with "after 300 of its 480".
  if (cut.scanLinesDrawn < layout.height) {
    return "a BMP picture whose pixel rows end after " + std::to_string(cut.scanLinesDrawn) + " of its " +
           std::to_string(layout.height);
  }
  // A picture of exactly 800 by 600 gives no warning; one pixel more either way does.
  if (layout.width > kSmallScreenWidth || layout.height > kSmallScreenHeight) {
    warnings.push_back("the splash picture is " + std::to_string(layout.width) + " by " + std::to_string(layout.height) +
                       " pixels: its window is larger than a screen of " + std::to_string(kSmallScreenWidth) + " by " +
                       std::to_string(kSmallScreenHeight));
  }
  return std::nullopt;
}

std::variant<std::vector<std::uint8_t>, std::string> ReadmeForRuntime(std::span<const std::uint8_t> file) {
  // Both marks are made of bytes that are letters in Windows-1252. Without this test an English
  // text in UTF-16 would be refused further down for its zero bytes, with a less useful message.
  if (file.size() >= 2 && ((file[0] == 0xFF && file[1] == 0xFE) || (file[0] == 0xFE && file[1] == 0xFF))) {
    return std::string("UTF-16 text, which the readme viewer does not show: save it as UTF-8 or Windows-1252");
  }
  const bool bom = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF;
  const std::span<const std::uint8_t> text = bom ? file.subspan(3) : file;
  const std::string_view whole(reinterpret_cast<const char*>(text.data()), text.size());

  // Line by line, so that an error names its line. A line that is not UTF-8 makes the text
  // Windows-1252 as it stands, unless another line shows that it was written as UTF-8.
  std::string converted;
  std::optional<std::size_t> notUtf8;  // where the first line that is not UTF-8 begins
  // A byte-order mark already proves UTF-8, so with one a single malformed line is an error.
  bool utf8 = bom;
  for (std::size_t begin = 0; begin < whole.size();) {
    // The line keeps its '\n'. When none is left, find gives npos and the minimum picks the last
    // byte: in "ab\ncd" the lines end at 3 and 5.
    const std::size_t end = std::min(whole.find('\n', begin), whole.size() - 1) + 1;
    const std::string_view line = whole.substr(begin, end - begin);
    char32_t bad = 0;
    if (const auto ansi = platform::dosfs::Utf8ToAnsi(line, &bad)) {
      // Plain ASCII reads the same in both encodings and proves nothing; only a line that converts
      // and has a byte of 0x80 or above shows that the text is UTF-8.
      utf8 = utf8 || std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      converted += *ansi;
    } else if (bad != 0xFFFD) {
      // The line is UTF-8 here, but this character has no place in Windows-1252, and reading the
      // bytes as Windows-1252 would garble it.
      return LineOf(text, begin) + ": character " + CodePoint(bad) + " cannot be stored in 8-bit Windows-1252 text";
    } else if (!notUtf8) {
      // Only the first such line is kept, for the message. Whether it is an error is known only
      // after the last line, since proof of UTF-8 may come later.
      notUtf8 = begin;
    }
    begin = end;
  }
  if (notUtf8 && utf8) return LineOf(text, *notUtf8) + ": not well-formed UTF-8, while the text before or after is";
  // The converted text lacks the lines that failed, so a Windows-1252 text is taken from the
  // original bytes.
  std::vector<std::uint8_t> out = notUtf8 ? std::vector<std::uint8_t>(text.begin(), text.end())
                                          : std::vector<std::uint8_t>(converted.begin(), converted.end());

  // Runs on the converted bytes: in UTF-8 input, values such as 0x81 are ordinary parts of a
  // character and must not be refused.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsTextByte(out[i], i + 1 == out.size())) continue;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", out[i]);
    return LineOf(out, i) + ": byte " + byte + " is no character of a text (is this file a text?)";
  }
  // Measured after conversion, so an accented letter of two bytes in UTF-8 counts as one.
  if (out.size() > ui::kReadmeLimit) {
    return "a text of " + std::to_string(out.size()) + " bytes as Windows-1252, more than the " +
           std::to_string(ui::kReadmeLimit) + " that the readme viewer shows";
  }
  return out;
}

}  // namespace tools::packer
