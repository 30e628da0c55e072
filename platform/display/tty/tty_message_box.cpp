// Button rows and message boxes of the terminal display.
#include <algorithm>

#include "platform/display/tty/tty_overlay.h"
#include "platform/dosfs/ansi.h"
#include "platform/user/message_box.h"

namespace platform::display::tty {
namespace {

using namespace platform::user;

// The icon as a symbol in its colour.
struct IconLook {
  // Plain ASCII in all four cases, so it draws the same with or without Unicode glyphs.
  std::u32string symbol;
  // 0xRRGGBB, as the grid takes it: 0xC00000 is red.
  int color;
};

// An empty symbol means no icon; Draw then reserves no columns for it.
IconLook LookOf(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kStop: return {U"(X)", 0xC00000};
    case MessageBoxIcon::kQuestion: return {U"(?)", 0x0000C0};
    case MessageBoxIcon::kExclamation: return {U"(!)", 0x806000};
    case MessageBoxIcon::kInformation: return {U"(i)", 0x0000C0};
    default: return {U"", 0};
  }
}

}  // namespace

// For a label with one '&', the raw size plus 3 equals the shown text plus 4 that Draw uses. Each
// button adds a gap of 2 and the last gap is taken off again: "&Yes" and "&No" give 12 + 12 - 2 =
// 22. No labels give 0.
int ButtonRow::Width() const {
  int width = 0;
  for (const std::string& label : labels) width += std::max(10, static_cast<int>(label.size()) + 3) + 2;
  return std::max(0, width - 2);
}

// Records where each button lands, since At answers clicks from these fields and not from the
// labels. The lists are cleared first because every redraw appends to them again.
void ButtonRow::Draw(Canvas& canvas, int atRow, int atCol, const RenderOptions& options) {
  row = atRow;
  col = atCol;
  starts.clear();
  widths.clear();
  int c = atCol;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Label label = ParseLabel(labels[i], options.glyphs.unicode);
    const int width = std::max(10, static_cast<int>(label.text.size()) + 4);
    const bool focused = static_cast<int>(i) == focus;
    CellStyle style = focused ? HighlightStyle() : FaceStyle();
    style.bold = focused;
    canvas.Fill(row, c, 1, width, U' ', style);
    canvas.Put(row, c, focused ? U'<' : U'[', style);
    canvas.Put(row, c + width - 1, focused ? U'>' : U']', style);
    // "Yes" in a button of 10 starts at c + 3; the odd spare cell falls to the right.
    const int at = c + (width - static_cast<int>(label.text.size())) / 2;
    canvas.Text(row, at, label.text, style);
    if (label.mnemonic >= 0) {
      CellStyle underlined = style;
      underlined.underline = true;
      canvas.Put(row, at + label.mnemonic, label.text[static_cast<std::size_t>(label.mnemonic)], underlined);
    }
    starts.push_back(c);
    widths.push_back(width);
    // The gap of 2 must match the one in Width, or centred rows shift.
    c += width + 2;
  }
}

// Gaps between buttons belong to none of them. Before the first Draw the lists are empty and the
// answer is -1.
int ButtonRow::At(int atRow, int atCol) const {
  if (atRow != row) return -1;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (atCol >= starts[i] && atCol < starts[i] + widths[i]) return static_cast<int>(i);
  }
  return -1;
}

int ButtonRow::WithMnemonic(char32_t ch) const {
  // Lowers ASCII letters only, 'A' (0x41) to 'a' (0x61), before comparing with MnemonicOf.
  if (ch >= U'A' && ch <= U'Z') ch |= 0x20;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (ch != 0 && MnemonicOf(labels[i]) == ch) return static_cast<int>(i);
  }
  return -1;
}

// ids_ and buttons_.labels are filled in step, so one index serves both. The focus stays on button
// 0 if no id equals the default.
MessageBoxOverlay::MessageBoxOverlay(const MessageBoxRequest& request)
    : text_(request.text), caption_(request.caption), style_(request.style) {
  const MessageBoxButtons buttons = ButtonsOf(style_);
  const int defaultId = DefaultButtonOf(style_);
  for (int i = 0; i < buttons.count; ++i) {
    ids_.push_back(buttons.ids[i]);
    buttons_.labels.emplace_back(ButtonLabel(buttons.ids[i]));
    if (buttons.ids[i] == defaultId) buttons_.focus = i;
  }
}

bool MessageBoxOverlay::Draw(Canvas& canvas, const RenderOptions& options) {
  const IconLook icon = LookOf(IconOf(style_));
  // A symbol of 3 cells takes 5 columns with its gap.
  const int iconWidth = icon.symbol.empty() ? 0 : static_cast<int>(icon.symbol.size()) + 2;
  const std::u32string caption = ToCells(caption_, options.glyphs.unicode);
  // On 80 columns with an icon, 80 - 8 - 5 = 67 is cut to 60. The lower bound of 20 can exceed a
  // narrow screen; the size check below catches that.
  const int textWidth = std::clamp(canvas.Cols() - 8 - iconWidth, 20, 60);
  std::vector<std::u32string> lines = WrapText(FromUtf8(dosfs::AnsiToUtf8(text_)), textWidth);
  int widest = 0;
  for (const std::u32string& line : lines) widest = std::max(widest, static_cast<int>(line.size()));
  const int cols = std::max({iconWidth + widest, buttons_.Width(), static_cast<int>(caption.size()) + 2}) + 4;
  // One line of text gives 5 rows: blank, text, blank, buttons, blank.
  const int rows = static_cast<int>(lines.size()) + 4;
  // The 2 extra rows and columns are the frame, which lies outside the block.
  if (rows + 2 > canvas.Rows() || cols + 2 > canvas.Cols()) {
    Renderer::TooSmall(canvas, caption_, rows + 2, cols + 2, options.glyphs);
    return false;
  }
  const Renderer::Block block = Renderer::CentredBlock(canvas.Rows(), canvas.Cols(), rows, cols);
  Renderer::DrawWindow(canvas, block, caption_, options.glyphs, true);
  const CellStyle face = FaceStyle();
  if (!icon.symbol.empty()) canvas.Text(block.row + 1, block.col + 2, icon.symbol, {icon.color, face.bg, true});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    MakeShowable(lines[i], options.glyphs.unicode);
    canvas.Text(block.row + 1 + static_cast<int>(i), block.col + 2 + iconWidth, lines[i], face);
  }
  buttons_.Draw(canvas, block.row + block.rows - 2, block.col + (block.cols - buttons_.Width()) / 2, options);
  return true;
}

// Returns true once result_ holds the chosen id. The focus steps wrap around and need at least one
// button, since count is the divisor.
bool MessageBoxOverlay::Handle(const TerminalInput& input) {
  const int count = static_cast<int>(ids_.size());
  switch (input.kind) {
    case TerminalInput::Kind::kKey:
      switch (input.key) {
        case TerminalInput::kTab:
        case TerminalInput::kRight:
        case TerminalInput::kDown: buttons_.focus = (buttons_.focus + 1) % count; return false;
        case TerminalInput::kBackTab:
        case TerminalInput::kLeft:
        // Adding count first keeps the dividend from going negative: with 3 buttons, focus 0 goes
        // to 2 % 3 = 2.
        case TerminalInput::kUp: buttons_.focus = (buttons_.focus + count - 1) % count; return false;
        case TerminalInput::kEnter: result_ = ids_[static_cast<std::size_t>(buttons_.focus)]; return true;
        // When the style has no close command the result is 0 and the box stays open.
        case TerminalInput::kEscape: result_ = CloseCommandOf(style_); return result_ != 0;
        default: return false;
      }
    case TerminalInput::Kind::kChar: {
      if (input.ch == U' ') {
        result_ = ids_[static_cast<std::size_t>(buttons_.focus)];
        return true;
      }
      const int button = buttons_.WithMnemonic(input.ch);
      if (button < 0) return false;
      result_ = ids_[static_cast<std::size_t>(button)];
      return true;
    }
    case TerminalInput::Kind::kMouse: {
      const int button = buttons_.At(input.row, input.col);
      // Turning the wheel over a button must not press it.
      if (button < 0 || input.mouse == TerminalInput::kWheelUp || input.mouse == TerminalInput::kWheelDown) return false;
      result_ = ids_[static_cast<std::size_t>(button)];
      return true;
    }
    default: return false;
  }
}

// Prefers what Escape would give, then IDNO if the box has that button, and the default button
// last.
void MessageBoxOverlay::GiveUp() {
  result_ = CloseCommandOf(style_);
  if (result_ != 0) return;
  result_ = std::find(ids_.begin(), ids_.end(), IDNO) != ids_.end() ? IDNO : DefaultButtonOf(style_);
}

}  // namespace platform::display::tty
