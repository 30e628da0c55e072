// The small value types of drawing: colours, points, sizes, rectangles, and the handles of GDI
// objects (brushes, fonts, palettes, icons, device contexts).
//
// Handles are strong types: a brush cannot be passed where a font is wanted. They are small numbers
// as under 16-bit Windows; 0 means none.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::gdi {

// 0x00BBGGRR, as Windows keeps colours.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>(c >> 16); }

struct POINT {
  int x = 0;
  int y = 0;
  friend constexpr bool operator==(POINT, POINT) = default;
};

struct SIZE {
  int cx = 0;
  int cy = 0;
  friend constexpr bool operator==(SIZE, SIZE) = default;
};

// Right and bottom are outside the rectangle, as everywhere in Windows.
struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  friend constexpr bool operator==(const RECT&, const RECT&) = default;
};

constexpr RECT OffsetRect(RECT r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
constexpr RECT IntersectRect(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
         a.bottom < b.bottom ? a.bottom : b.bottom};
  return r.IsEmpty() ? RECT{} : r;
}
constexpr RECT UnionRect(const RECT& a, const RECT& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
          a.bottom > b.bottom ? a.bottom : b.bottom};
}
constexpr bool RectContains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

enum class HBRUSH : std::uint16_t {};
enum class HFONT : std::uint16_t {};
enum class HPALETTE : std::uint16_t {};
enum class HICON : std::uint16_t {};
enum class HDC : std::uint16_t {};

// The description of a font, as CreateFontIndirect takes it and GetObject gives it back.
inline constexpr int LF_FACESIZE = 32;
struct LOGFONT {
  std::int16_t lfHeight = 0;  // < 0: the character height in pixels; > 0: the cell height
  std::int16_t lfWidth = 0;
  std::int16_t lfEscapement = 0;
  std::int16_t lfOrientation = 0;
  std::int16_t lfWeight = 400;  // 400 normal, 700 bold
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  std::array<char, LF_FACESIZE> lfFaceName{};  // ANSI, NUL-terminated

  std::string_view FaceName() const;
  void SetFaceName(std::string_view name);
};

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
};

struct PALETTEENTRY {
  std::uint8_t peRed = 0;
  std::uint8_t peGreen = 0;
  std::uint8_t peBlue = 0;
  std::uint8_t peFlags = 0;
};

}  // namespace platform::gdi
