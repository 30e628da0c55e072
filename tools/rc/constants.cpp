// The built-in constants of resource scripts.
#include "tools/rc/constants.h"

#include <array>
#include <cstdio>

namespace tools::rc {
namespace {

// Translates between style names and numbers in both directions, from tables fixed at compile
// time. Going from name to number, one flat table covers all names, whatever they apply to. Going
// back needs a context, because the same bit means different things for a button, an edit or a
// dialog: the control class selects a context, the context selects a list of names with masks, and
// the style is taken apart against that list. Each name in those lists also stands in the flat
// table with the same value, so text written here can be looked up again; a change to one side has
// to be made on the other.
struct Constant {
  std::string_view name;
  std::int64_t value;
};

// Values are 64-bit so that WS_POPUP stays the positive number 0x80000000 while IDC_STATIC can be
// -1. Several names may share a value, such as WS_GROUP and WS_MINIMIZEBOX, since the search is by
// name. Some entries are sums of others: LBS_STANDARD is WS_BORDER, WS_VSCROLL, LBS_SORT and
// LBS_NOTIFY together.
constexpr Constant kConstants[] = {
    // Window styles.
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
    {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_POPUPWINDOW", 0x80880000},
    // Dialog styles.
    {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100},
    // Buttons.
    {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
    {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
    {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
    // Statics.
    {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
    {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
    {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_NOPREFIX", 0x80},
    // Edits.
    {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
    {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
    {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
    // List boxes.
    {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
    {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
    {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
    {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
    {"LBS_STANDARD", 0x00A00003},
    // Combo boxes and scroll bars.
    {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_AUTOHSCROLL", 0x40},
    {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
    // Dialog button ids.
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
    {"IDNO", 7}, {"IDC_STATIC", -1},
    // Version records.
    {"VS_FFI_FILEFLAGSMASK", 0x3F}, {"VS_FF_DEBUG", 0x1}, {"VS_FF_PRERELEASE", 0x2}, {"VS_FF_PATCHED", 0x4},
    {"VS_FF_PRIVATEBUILD", 0x8}, {"VS_FF_INFOINFERRED", 0x10}, {"VS_FF_SPECIALBUILD", 0x20},
    {"VOS_UNKNOWN", 0x0}, {"VOS_DOS", 0x10000}, {"VOS_NT", 0x40000}, {"VOS__WINDOWS16", 0x1},
    {"VOS__WINDOWS32", 0x4}, {"VOS_DOS_WINDOWS16", 0x10001}, {"VOS_DOS_WINDOWS32", 0x10004},
    {"VOS_NT_WINDOWS32", 0x40004}, {"VFT_UNKNOWN", 0x0}, {"VFT_APP", 0x1}, {"VFT_DLL", 0x2}, {"VFT_DRV", 0x3},
    {"VFT_FONT", 0x4}, {"VFT_VXD", 0x5}, {"VFT_STATIC_LIB", 0x7}, {"VFT2_UNKNOWN", 0x0},
    // Languages: primary ids and the common sublanguages.
    {"LANG_NEUTRAL", 0x00}, {"LANG_ARABIC", 0x01}, {"LANG_BULGARIAN", 0x02}, {"LANG_CATALAN", 0x03},
    {"LANG_CHINESE", 0x04}, {"LANG_CZECH", 0x05}, {"LANG_DANISH", 0x06}, {"LANG_GERMAN", 0x07},
    {"LANG_GREEK", 0x08}, {"LANG_ENGLISH", 0x09}, {"LANG_SPANISH", 0x0A}, {"LANG_FINNISH", 0x0B},
    {"LANG_FRENCH", 0x0C}, {"LANG_HEBREW", 0x0D}, {"LANG_HUNGARIAN", 0x0E}, {"LANG_ICELANDIC", 0x0F},
    {"LANG_ITALIAN", 0x10}, {"LANG_JAPANESE", 0x11}, {"LANG_KOREAN", 0x12}, {"LANG_DUTCH", 0x13},
    {"LANG_NORWEGIAN", 0x14}, {"LANG_POLISH", 0x15}, {"LANG_PORTUGUESE", 0x16}, {"LANG_ROMANIAN", 0x18},
    {"LANG_RUSSIAN", 0x19}, {"LANG_CROATIAN", 0x1A}, {"LANG_SLOVAK", 0x1B}, {"LANG_SWEDISH", 0x1D},
    {"LANG_TURKISH", 0x1F}, {"SUBLANG_NEUTRAL", 0x00}, {"SUBLANG_DEFAULT", 0x01}, {"SUBLANG_SYS_DEFAULT", 0x02},
    {"SUBLANG_ENGLISH_US", 0x01}, {"SUBLANG_ENGLISH_UK", 0x02}, {"SUBLANG_GERMAN", 0x01},
    {"SUBLANG_FRENCH", 0x01}, {"SUBLANG_SPANISH", 0x01}, {"SUBLANG_ITALIAN", 0x01}, {"SUBLANG_DUTCH", 0x01},
    {"SUBLANG_PORTUGUESE_BRAZILIAN", 0x01}, {"SUBLANG_PORTUGUESE", 0x02},
};

// The low four bits hold one number and not four flags: 0x3 is BS_AUTOCHECKBOX, not
// BS_DEFPUSHBUTTON with BS_CHECKBOX. Entries with this mask must match the whole field.
constexpr std::uint32_t kTypeField = 0xF;  // button kinds
// Static kinds are numbered in the same way but in five bits; SS_NOPREFIX at 0x80 lies outside the
// field and stays a flag.
constexpr std::uint32_t kStaticField = 0x1F;
// Two bits only, because ES_MULTILINE at 0x4 comes directly above.
constexpr std::uint32_t kAlignField = 0x3;  // edit alignment

// With the mask equal to the value, a name matches only if all its bits are set. WS_CAPTION, for
// one, has two bits and needs both.
constexpr StyleName Flag(std::string_view name, std::uint32_t value) { return StyleName{name, value, value}; }

// The names of a context: the window bits every control shares, then the class's own.
template <std::size_t A, std::size_t B>
constexpr std::array<StyleName, A + B> Join(const std::array<StyleName, A>& a, const std::array<StyleName, B>& b) {
  // The sizes add up at compile time, for example 10 window names and 11 button names make 21. The
  // window names use only the upper 16 bits and the class names only the lower 16, so neither half
  // can take bits from the other.
  std::array<StyleName, A + B> out{};
  for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
  return out;
}

// Window bits common to all controls; dialogs name two of them differently.
constexpr StyleName kDialogNames[] = {
    Flag("WS_POPUP", 0x80000000), Flag("WS_CHILD", 0x40000000), Flag("WS_MINIMIZE", 0x20000000),
    Flag("WS_VISIBLE", 0x10000000), Flag("WS_DISABLED", 0x08000000), Flag("WS_CLIPSIBLINGS", 0x04000000),
    Flag("WS_CLIPCHILDREN", 0x02000000), Flag("WS_MAXIMIZE", 0x01000000), Flag("WS_CAPTION", 0x00C00000),
    Flag("WS_BORDER", 0x00800000), Flag("WS_DLGFRAME", 0x00400000), Flag("WS_VSCROLL", 0x00200000),
    Flag("WS_HSCROLL", 0x00100000), Flag("WS_SYSMENU", 0x00080000), Flag("WS_THICKFRAME", 0x00040000),
    Flag("WS_MINIMIZEBOX", 0x00020000), Flag("WS_MAXIMIZEBOX", 0x00010000), Flag("DS_ABSALIGN", 0x01),
    Flag("DS_SYSMODAL", 0x02), Flag("DS_LOCALEDIT", 0x20), Flag("DS_SETFONT", 0x40), Flag("DS_MODALFRAME", 0x80),
    Flag("DS_NOIDLEMSG", 0x100),
};

// Here 0x00020000 and 0x00010000 are WS_GROUP and WS_TABSTOP, where a dialog has the minimize and
// maximize boxes. Window bits not listed come out in hex: 0x50C00000 becomes WS_CHILD | WS_VISIBLE
// | WS_BORDER | 0x00400000.
constexpr std::array<StyleName, 10> kControlWindowNames = {
    Flag("WS_POPUP", 0x80000000), Flag("WS_CHILD", 0x40000000), Flag("WS_VISIBLE", 0x10000000),
    Flag("WS_DISABLED", 0x08000000), Flag("WS_CLIPSIBLINGS", 0x04000000), Flag("WS_BORDER", 0x00800000),
    Flag("WS_VSCROLL", 0x00200000), Flag("WS_HSCROLL", 0x00100000), Flag("WS_GROUP", 0x00020000),
    Flag("WS_TABSTOP", 0x00010000)};

// BS_PUSHBUTTON is zero and has no entry, so a plain push button shows no kind. A kind without a
// name, such as 0xA, is left for the hex remainder.
constexpr std::array<StyleName, 11> kButtonBits = {{
    {"BS_DEFPUSHBUTTON", kTypeField, 0x1}, {"BS_CHECKBOX", kTypeField, 0x2}, {"BS_AUTOCHECKBOX", kTypeField, 0x3},
    {"BS_RADIOBUTTON", kTypeField, 0x4}, {"BS_3STATE", kTypeField, 0x5}, {"BS_AUTO3STATE", kTypeField, 0x6},
    {"BS_GROUPBOX", kTypeField, 0x7}, {"BS_USERBUTTON", kTypeField, 0x8}, {"BS_AUTORADIOBUTTON", kTypeField, 0x9},
    {"BS_OWNERDRAW", kTypeField, 0xB}, Flag("BS_LEFTTEXT", 0x20)
}};
constexpr auto kButtonNames = Join(kControlWindowNames, kButtonBits);
// ES_LEFT is zero and is left out. An alignment of 3 equals neither entry and is written in hex.
constexpr std::array<StyleName, 12> kEditBits = {{
    {"ES_CENTER", kAlignField, 0x1}, {"ES_RIGHT", kAlignField, 0x2}, Flag("ES_MULTILINE", 0x4),
    Flag("ES_UPPERCASE", 0x8), Flag("ES_LOWERCASE", 0x10), Flag("ES_PASSWORD", 0x20), Flag("ES_AUTOVSCROLL", 0x40),
    Flag("ES_AUTOHSCROLL", 0x80), Flag("ES_NOHIDESEL", 0x100), Flag("ES_OEMCONVERT", 0x400),
    Flag("ES_READONLY", 0x800), Flag("ES_WANTRETURN", 0x1000)
}};
constexpr auto kEditNames = Join(kControlWindowNames, kEditBits);
// SS_LEFT is zero, so left-aligned text shows no kind either.
constexpr std::array<StyleName, 12> kStaticBits = {{
    {"SS_CENTER", kStaticField, 0x1}, {"SS_RIGHT", kStaticField, 0x2}, {"SS_ICON", kStaticField, 0x3},
    {"SS_BLACKRECT", kStaticField, 0x4}, {"SS_GRAYRECT", kStaticField, 0x5}, {"SS_WHITERECT", kStaticField, 0x6},
    {"SS_BLACKFRAME", kStaticField, 0x7}, {"SS_GRAYFRAME", kStaticField, 0x8}, {"SS_WHITEFRAME", kStaticField, 0x9},
    {"SS_SIMPLE", kStaticField, 0xB}, {"SS_LEFTNOWORDWRAP", kStaticField, 0xC}, Flag("SS_NOPREFIX", 0x80)
}};
constexpr auto kStaticNames = Join(kControlWindowNames, kStaticBits);
// Each of these is an independent flag. LBS_STANDARD is not listed, so 0x00A00003 is spelled out
// as WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT.
constexpr std::array<StyleName, 13> kListBoxBits = {{
    Flag("LBS_NOTIFY", 0x1), Flag("LBS_SORT", 0x2), Flag("LBS_NOREDRAW", 0x4), Flag("LBS_MULTIPLESEL", 0x8),
    Flag("LBS_OWNERDRAWFIXED", 0x10), Flag("LBS_OWNERDRAWVARIABLE", 0x20), Flag("LBS_HASSTRINGS", 0x40),
    Flag("LBS_USETABSTOPS", 0x80), Flag("LBS_NOINTEGRALHEIGHT", 0x100), Flag("LBS_MULTICOLUMN", 0x200),
    Flag("LBS_WANTKEYBOARDINPUT", 0x400), Flag("LBS_EXTENDEDSEL", 0x800), Flag("LBS_DISABLENOSCROLL", 0x1000)
}};
constexpr auto kListBoxNames = Join(kControlWindowNames, kListBoxBits);
// Only the vertical direction has a bit; a horizontal bar is the absence of it.
constexpr std::array<StyleName, 1> kScrollBarBits = {{
    Flag("SBS_VERT", 0x1)
}};
constexpr auto kScrollBarNames = Join(kControlWindowNames, kScrollBarBits);
// The three kinds share two bits, so 0x3 must be read as CBS_DROPDOWNLIST and not as the other two
// together.
constexpr std::array<StyleName, 6> kComboBoxBits = {{
    {"CBS_SIMPLE", 0x3, 0x1}, {"CBS_DROPDOWN", 0x3, 0x2}, {"CBS_DROPDOWNLIST", 0x3, 0x3},
    Flag("CBS_AUTOHSCROLL", 0x40), Flag("CBS_SORT", 0x100), Flag("CBS_HASSTRINGS", 0x200)
}};
constexpr auto kComboBoxNames = Join(kControlWindowNames, kComboBoxBits);
// For classes with their own names the meaning of the low 16 bits is unknown, so only window bits
// are named.
constexpr auto kOtherNames = kControlWindowNames;

}  // namespace

// Matches the exact spelling, including case. The optional keeps an unknown name apart from a
// constant whose value is zero, such as WS_OVERLAPPED.
std::optional<std::int64_t> LookupConstant(std::string_view name) {
  for (const Constant& c : kConstants) {
    if (c.name == name) return c.value;
  }
  return std::nullopt;
}

// Never returns the dialog context, since a dialog is not a control; code that names a dialog's
// style has to pass `kDialog` itself.
StyleContext StyleContextOf(platform::module::ControlClass cls) {
  using platform::module::ControlClass;
  switch (cls) {
    case ControlClass::kButton: return StyleContext::kButton;
    case ControlClass::kEdit: return StyleContext::kEdit;
    case ControlClass::kStatic: return StyleContext::kStatic;
    case ControlClass::kListBox: return StyleContext::kListBox;
    case ControlClass::kScrollBar: return StyleContext::kScrollBar;
    case ControlClass::kComboBox: return StyleContext::kComboBox;
    case ControlClass::kNamed: break;
  }
  return StyleContext::kOther;
}

// The span points at constant tables with static lifetime, so it can be kept. The order of a list
// matters: in the dialog list WS_CAPTION comes before WS_BORDER and WS_DLGFRAME, whose bits it
// combines, and would never be chosen if it came after them.
std::span<const StyleName> StyleNames(StyleContext context) {
  switch (context) {
    case StyleContext::kDialog: return kDialogNames;
    case StyleContext::kButton: return kButtonNames;
    case StyleContext::kEdit: return kEditNames;
    case StyleContext::kStatic: return kStaticNames;
    case StyleContext::kListBox: return kListBoxNames;
    case StyleContext::kScrollBar: return kScrollBarNames;
    case StyleContext::kComboBox: return kComboBoxNames;
    case StyleContext::kOther: break;
  }
  return kOtherNames;
}

// Takes names out of `style` one by one until nothing known is left. As a button, 0x50010003 gives
// WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX.
std::string NameStyleBits(std::uint32_t style, StyleContext context) {
  std::string out;
  auto add = [&out](std::string_view text) {
    if (!out.empty()) out += " | ";
    out += text;
  };
  for (const StyleName& n : StyleNames(context)) {
    // A zero value would match whenever its field is empty and put a meaningless name in the
    // output, so such entries are skipped.
    if ((style & n.mask) == n.value && n.value != 0) {
      add(n.name);
      // Clears the whole field, so that no later entry can name the same bits again.
      style &= ~n.mask;
    }
  }
  // Bits without a name are kept as one hex number, so the parts joined with | always give back
  // the original style.
  if (style != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", style);
    add(hex);
  }
  // A style of zero still needs a term, as an empty string would not be a valid expression.
  return out.empty() ? "0" : out;
}

}  // namespace tools::rc
