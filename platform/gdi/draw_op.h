// The display list: every drawing operation as a value, and the picture that a window keeps of
// what it has drawn.
//
// Device contexts turn each GDI call into a DrawOp in the window's client coordinates. A backend
// that shows real windows replays a window's Picture whenever the toolkit asks for a redraw; the
// script backend writes every DrawOp into its transcript, so that tests read exactly what the
// program drew. A Picture forgets what later drawing hides: an opaque fill removes the operations
// that lie wholly inside it, and erasing removes those inside the erased area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"

namespace platform::gdi {

// Pixels 0xAARRGGBB, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

enum class DrawKind : std::uint8_t {
  kErase,      // the background of `rect` was erased (never kept in a Picture)
  kFillRect,   // `rect` filled with `color`
  kText,       // `text` drawn with its cell's top left at `rect.left, rect.top`
  kIcon,       // `image` drawn with its top left at `rect.left, rect.top`
  kFocusRect,  // the dotted focus rectangle `rect`
  kImage,      // device-independent bits drawn into `rect`
  kPalette,    // a palette of `paletteSize` entries was realised
};

struct DrawOp {
  DrawKind kind = DrawKind::kFillRect;
  RECT rect;                      // where it draws; for text, the cell rectangle of the whole string
  COLORREF color = 0;             // fill colour, or text colour
  std::string text;               // ANSI
  int baseline = 0;               // text: the y of the baseline
  LOGFONT font;                   // text: the font used
  bool opaque = false;            // text: the cell was filled with `background` first
  COLORREF background = 0;        // text: the background colour of an opaque cell
  std::shared_ptr<const Image> image;  // icons and device-independent bits
  int paletteSize = 0;

  bool operator==(const DrawOp& other) const;
};

// "fill 8,52-155,68 #000080", "text 22,3 \"EDIT.EXE\" ...": one readable line per operation.
std::string DescribeDrawOp(const DrawOp& op);

class Picture {
 public:
  // Adds an operation, dropping what an opaque fill covers. The picture holds at most kMaxOps
  // operations; past that the oldest go first.
  void Add(const DrawOp& op);
  // Erasing: the operations that lie wholly inside `area` go.
  void Erase(const RECT& area);
  void Clear() { ops_.clear(); }
  const std::vector<DrawOp>& Ops() const { return ops_; }

  static constexpr std::size_t kMaxOps = 4096;

 private:
  std::vector<DrawOp> ops_;
};

}  // namespace platform::gdi
