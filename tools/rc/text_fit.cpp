// Measuring the texts of a module's dialogs against their controls; see text_fit.h.
#include "tools/rc/text_fit.h"

#include "platform/dosfs/ansi.h"
#include "platform/gdi/font_metrics.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/toolkit_font_widths.h"
#include "platform/module/dialog_template.h"
#include "platform/module/ne_module.h"
#include "platform/user/dialog.h"
#include "platform/user/window_styles.h"

namespace tools::rc {

namespace {

namespace gdi = platform::gdi;
namespace module = platform::module;
namespace user = platform::user;

// Room that a control keeps for itself: a push button's edge and focus rectangle on each side, the
// box and gap before a check box's or radio button's text, a group box's inset caption.
constexpr int kPushButtonEdge = 3;
constexpr int kBoxAndGap = 16;
constexpr int kGroupInset = 8;

// The text as it is drawn: "&x" shows "x" (underlined), "&&" shows "&".
std::string WithoutPrefixes(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      shown += text[i];
    } else if (i + 1 < text.size()) {
      shown += text[++i];
    }
  }
  return shown;
}

// How many lines the text takes when words wrap at `width` pixels; a word wider than a line
// counts as more than the control can hold.
int WrappedLines(gdi::FontMetrics& metrics, const gdi::LOGFONT& font, std::string_view text, int width) {
  int lines = 0;
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(begin, end - begin);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    std::string line;
    ++lines;
    for (std::size_t at = 0; at < paragraph.size();) {
      std::size_t next = paragraph.find(' ', at);
      if (next == std::string_view::npos) next = paragraph.size();
      const std::string word(paragraph.substr(at, next - at));
      const std::string longer = line.empty() ? word : line + " " + word;
      if (metrics.Extent(font, longer).cx <= width || line.empty()) {
        line = longer;
        if (metrics.Extent(font, line).cx > width) return 1 << 16;
      } else {
        ++lines;
        line = word;
        if (metrics.Extent(font, line).cx > width) return 1 << 16;
      }
      at = next + 1;
    }
    begin = end + 1;
  }
  return lines;
}

struct Control {
  const char* kind = nullptr;  // nullptr: a control whose text is not measured
  int room = 0;                // pixels across that the text has on one line
  bool wraps = false;
  bool prefixes = true;
};

Control KindOf(const module::DialogItem& item, int width, int height, int lineHeight) {
  const std::uint32_t type = item.style & 0x0F;
  const bool button = item.controlClass == module::ControlClass::kButton ||
                      (item.controlClass == module::ControlClass::kNamed &&
                       platform::dosfs::AnsiEqualNoCase(item.className, "BUTTON"));
  const bool isStatic = item.controlClass == module::ControlClass::kStatic ||
                        (item.controlClass == module::ControlClass::kNamed &&
                         platform::dosfs::AnsiEqualNoCase(item.className, "STATIC"));
  if (button) {
    switch (type) {
      case user::BS_PUSHBUTTON: case user::BS_DEFPUSHBUTTON: return {"push button", width - 2 * kPushButtonEdge};
      case 2: case 3: case 5: case 6: return {"check box", width - kBoxAndGap};
      case 4: case 9: return {"radio button", width - kBoxAndGap};
      case 7: return {"group box", width - 2 * kGroupInset};
      default: return {};
    }
  }
  if (isStatic) {
    const bool prefixes = (item.style & user::SS_NOPREFIX) == 0;
    // As the display draws them: a text of two lines' height or more wraps, a lower one does not.
    if (type <= user::SS_RIGHT) return {"static text", width, height >= 2 * lineHeight, prefixes};
    if (type == user::SS_SIMPLE || type == user::SS_LEFTNOWORDWRAP) return {"static text", width, false, prefixes};
  }
  return {};
}

// The toolkit's face in force while a module is measured, so that the dialog's base units come
// from it too (as on the display), and the measurer before it back afterwards.
class MeasuredAsShown {
 public:
  MeasuredAsShown() : previous_(&gdi::CurrentFontMetrics()) {
    gdi::InstallFontMetrics(&gdi::ToolkitTableFontMetrics());
  }
  ~MeasuredAsShown() { gdi::InstallFontMetrics(previous_); }
  MeasuredAsShown(const MeasuredAsShown&) = delete;
  MeasuredAsShown& operator=(const MeasuredAsShown&) = delete;

 private:
  gdi::FontMetrics* previous_;
};

}  // namespace

std::vector<std::string> FindTextsThatDoNotFit(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> warnings;
  const auto parsed = module::ParseNeModule(bytes);
  if (!parsed) return warnings;
  const MeasuredAsShown shown;
  gdi::FontMetrics& metrics = gdi::CurrentFontMetrics();
  for (const module::ResourceEntry& entry : parsed->resources) {
    if (!entry.type.Matches(module::ResourceType::kDialog)) continue;
    const auto dialog = module::FindDialogTemplate(*parsed, entry.name);
    if (!dialog) continue;
    gdi::LOGFONT font;
    if (dialog->font) {
      font = user::TemplateFont(*dialog->font);
    } else {
      gdi::GetObject(gdi::SystemFont(), font);
    }
    // Laid out in the units of the template's font; shown in its normal-weight copy.
    const gdi::SIZE base = user::DialogBaseUnits(font);
    font.lfWeight = gdi::FW_NORMAL;
    const int lineHeight = metrics.Metrics(font).tmHeight;
    const std::string fontName = dialog->font ? std::to_string(dialog->font->pointSize) + "-point \"" +
                                                    platform::dosfs::AnsiToUtf8(dialog->font->faceName) + "\""
                                              : std::string("the system font");

    for (const module::DialogItem& item : dialog->items) {
      if (item.textOrdinal || item.text.empty()) continue;
      const int width = user::MulDiv(item.cx, base.cx, 4);
      const int height = user::MulDiv(item.cy, base.cy, 8);
      const Control control = KindOf(item, width, height, lineHeight);
      if (!control.kind) continue;
      const std::string drawn = control.prefixes ? WithoutPrefixes(item.text) : item.text;
      // Appended, not " " + std::to_string(...): GCC 12 warns falsely of overlapping copies (-Wrestrict).
      const std::string id = item.id == 0xFFFF ? std::string() : std::string(" ").append(std::to_string(item.id));
      const std::string name = "dialog " + entry.name.ToString() + ", " + control.kind + id + " \"" +
                               platform::dosfs::AnsiToUtf8(item.text) + "\"";
      if (control.wraps) {
        const int lines = WrappedLines(metrics, font, drawn, control.room);
        const int held = std::max(1, height / lineHeight);
        if (lines <= held) continue;
        warnings.push_back(name + ": the text does not fit " + std::to_string(held) + " line" + (held == 1 ? "" : "s") +
                           " of " + std::to_string(control.room) + " pixels at " + fontName + " (" +
                           std::to_string(metrics.Extent(font, drawn).cx) + " pixels of text)");
        continue;
      }
      const int textWidth = metrics.Extent(font, drawn).cx;
      if (textWidth <= control.room) continue;
      warnings.push_back(name + ": the text is " + std::to_string(textWidth) + " pixels wide at " + fontName +
                         ", the control has room for " + std::to_string(control.room) + " (it is " +
                         std::to_string(width) + " wide)");
    }
  }
  return warnings;
}

}  // namespace tools::rc
