// The GDI object table.
#include "platform/gdi/gdi_objects.h"

#include <map>
#include <variant>
#include <vector>

namespace platform::gdi {
namespace {

struct Brush {
  COLORREF color;
};
struct Font {
  LOGFONT description;
};
struct Palette {
  std::vector<PALETTEENTRY> entries;
};
// The image is shared, so whoever obtained it through IconImage can go on using it after the icon
// is destroyed.
struct Icon {
  std::shared_ptr<const Image> image;
};
using Object = std::variant<Brush, Font, Palette, Icon>;

// All kinds of object draw their handles from one range of numbers, and the variant remembers the
// kind. A brush's number looked up as a font therefore finds nothing.
class ObjectTable {
 public:
  std::uint16_t Add(Object object) {
    // Skips 0, which means no object, and numbers still in use. The search goes on from the last
    // number given out, so a freed one is not reused until the counter wraps: after 1, 2 and 3,
    // with 2 deleted, the next is 4.
    do {
      next_ = static_cast<std::uint16_t>(next_ + 1);
    } while (next_ == 0 || objects_.count(next_) != 0);
    objects_.emplace(next_, std::move(object));
    return next_;
  }
  template <typename T>
  T* Find(std::uint16_t handle) {
    // The pointer stays valid while other objects come and go, because map nodes do not move; it
    // ends with the removal of this object.
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : std::get_if<T>(&found->second);
  }
  template <typename T>
  bool Remove(std::uint16_t handle) {
    // The kind is checked before erasing, so a handle of another kind deletes nothing.
    if (handle == stockFont_ || !Find<T>(handle)) return false;
    objects_.erase(handle);
    return true;
  }
  // The stock font is made on demand, and leaving it out keeps the count the same before and after
  // the first SystemFont call.
  std::size_t Size() const { return objects_.size() - (stockFont_ != 0 ? 1 : 0); }
  std::uint16_t StockFont() {
    // Made once and remembered, so later calls return the same handle. Its number is whichever is
    // next at the first call. The positive height is a cell height, which CharacterHeight turns
    // into 182 / 13 = 14.
    if (stockFont_ == 0) {
      LOGFONT system;
      system.lfHeight = 16;
      system.lfWeight = FW_BOLD;
      system.SetFaceName("System");
      stockFont_ = Add(Font{system});
    }
    return stockFont_;
  }

 private:
  std::map<std::uint16_t, Object> objects_;
  std::uint16_t next_ = 0;
  std::uint16_t stockFont_ = 0;
};

ObjectTable& Table() {
  // Built on first use, so code that runs during static initialisation can already create objects.
  static ObjectTable table;
  return table;
}

template <typename Handle>
std::uint16_t Raw(Handle h) {
  // The handle types are scoped enums, which do not convert to the table's key by themselves.
  return static_cast<std::uint16_t>(h);
}

}  // namespace

COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_MENU: return RGB(192, 192, 192);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_INACTIVEBORDER: return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    // The same value as black, so a caller cannot tell an unknown index from a black colour.
    default: return 0;
  }
}

HBRUSH CreateSolidBrush(COLORREF color) { return HBRUSH{Table().Add(Brush{color})}; }

std::optional<COLORREF> BrushColor(HBRUSH brush) {
  if (const Brush* b = Table().Find<Brush>(Raw(brush))) return b->color;
  return std::nullopt;
}

HFONT CreateFontIndirect(const LOGFONT& font) { return HFONT{Table().Add(Font{font})}; }

bool GetObject(HFONT font, LOGFONT& description) {
  const Font* f = Table().Find<Font>(Raw(font));
  if (!f) return false;
  description = f->description;
  return true;
}

HFONT SystemFont() { return HFONT{Table().StockFont()}; }

HPALETTE CreatePalette(std::span<const PALETTEENTRY> entries) {
  // The entries are copied, so the caller's array may go afterwards.
  return HPALETTE{Table().Add(Palette{{entries.begin(), entries.end()}})};
}

std::span<const PALETTEENTRY> PaletteEntries(HPALETTE palette) {
  // The span looks into the table's own copy and is good only until this palette is deleted.
  if (const Palette* p = Table().Find<Palette>(Raw(palette))) return p->entries;
  return {};
}

HICON CreateIconFromImage(Image image) {
  return HICON{Table().Add(Icon{std::make_shared<const Image>(std::move(image))})};
}

std::shared_ptr<const Image> IconImage(HICON icon) {
  if (const Icon* i = Table().Find<Icon>(Raw(icon))) return i->image;
  return nullptr;
}

bool DestroyIcon(HICON icon) { return Table().Remove<Icon>(Raw(icon)); }
// The type of the handle chooses the overload, and with it the kind that Remove insists on.
bool DeleteObject(HBRUSH brush) { return Table().Remove<Brush>(Raw(brush)); }
bool DeleteObject(HFONT font) { return Table().Remove<Font>(Raw(font)); }
bool DeleteObject(HPALETTE palette) { return Table().Remove<Palette>(Raw(palette)); }

std::size_t LiveObjectCount() { return Table().Size(); }

}  // namespace platform::gdi
