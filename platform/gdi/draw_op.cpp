// The display list and the pictures of windows.
#include "platform/gdi/draw_op.h"

#include <algorithm>
#include <cstdio>

#include "platform/dosfs/ansi.h"

namespace platform::gdi {
namespace {

std::string Color(COLORREF c) {
  // The eight characters are the hash, six digits and the terminating NUL. Red comes first
  // although COLORREF keeps it in the low byte: RGB(0, 0, 128) is 0x00800000 and prints as
  // #000080.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

std::string Rect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Converts to UTF-8 first and escapes afterwards. Line breaks become two visible characters, which
// keeps a description on one line.
std::string Quoted(std::string_view ansi) {
  std::string out = "\"";
  for (char c : dosfs::AnsiToUtf8(ansi)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string_view LOGFONT::FaceName() const {
  // Without a NUL the search stops at the array's end, so the view never runs past the 32
  // characters. It points into this LOGFONT and must not outlive it.
  const auto end = std::find(lfFaceName.begin(), lfFaceName.end(), '\0');
  return std::string_view(lfFaceName.data(), static_cast<std::size_t>(end - lfFaceName.begin()));
}

void LOGFONT::SetFaceName(std::string_view name) {
  // Clearing first leaves no tail of a longer old name. At most 31 characters are then copied, so
  // the last one stays NUL; a name of 40 characters is cut.
  lfFaceName.fill('\0');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), LF_FACESIZE - 1), lfFaceName.begin());
}

// Images compare by pointer, not by pixels: two operations with equal bits in separate Image
// objects are different.
bool DrawOp::operator==(const DrawOp& other) const {
  return kind == other.kind && rect == other.rect && color == other.color && text == other.text &&
         baseline == other.baseline && opaque == other.opaque && background == other.background &&
         image == other.image && paletteSize == other.paletteSize;
}

std::string DescribeDrawOp(const DrawOp& op) {
  switch (op.kind) {
    case DrawKind::kErase: return "erase " + Rect(op.rect);
    case DrawKind::kFillRect: return "fill " + Rect(op.rect) + " " + Color(op.color);
    case DrawKind::kText:
      // The y printed is the baseline, not the top of the cell, and the background colour appears
      // only for an opaque cell.
      return "text " + std::to_string(op.rect.left) + "," + std::to_string(op.baseline) + " " + Quoted(op.text) +
             " " + Color(op.color) + (op.opaque ? " on " + Color(op.background) : "") + " font " +
             Quoted(op.font.FaceName()) + " " + std::to_string(op.font.lfHeight) + " " +
             std::to_string(op.font.lfWeight);
    case DrawKind::kIcon:
      return "icon " + std::to_string(op.rect.left) + "," + std::to_string(op.rect.top) + " " +
             std::to_string(op.rect.Width()) + "x" + std::to_string(op.rect.Height());
    case DrawKind::kFocusRect: return "focus " + Rect(op.rect);
    case DrawKind::kImage: return "bits " + Rect(op.rect);
    case DrawKind::kPalette: return "palette " + std::to_string(op.paletteSize);
  }
  // Reached only by a kind that is none of the enumerators.
  return "?";
}

void Picture::Add(const DrawOp& op) {
  // An erase is carried out on the list and not stored, so replaying a picture never meets one.
  if (op.kind == DrawKind::kErase) {
    Erase(op.rect);
    return;
  }
  if (op.kind == DrawKind::kFillRect) {
    // Runs before the new fill is stored, so the fill cannot remove itself. Equal edges count as
    // inside: filling the same rectangle twice keeps one operation.
    std::erase_if(ops_, [&](const DrawOp& old) { return RectContains(op.rect, old.rect); });
  }
  // A quarter goes at once, so the shifting of the vector is paid once in many additions: at 4096
  // operations the oldest 1024 leave, and the new one makes 3073.
  if (ops_.size() >= kMaxOps) ops_.erase(ops_.begin(), ops_.begin() + static_cast<std::ptrdiff_t>(kMaxOps / 4));
  ops_.push_back(op);
}

// An operation that sticks out of the area by even one pixel stays whole, since nothing is
// clipped.
void Picture::Erase(const RECT& area) {
  std::erase_if(ops_, [&](const DrawOp& old) { return RectContains(area, old.rect); });
}

}  // namespace platform::gdi
