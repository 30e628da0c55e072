// DIALOG statements and their controls.
//
//   name DIALOG [memory flags] x, y, cx, cy
//   [STYLE style] [CAPTION "text"] [FONT size, "face"] [MENU name] [CLASS "name"]
//   BEGIN controls END
//
// Without STYLE a dialog is WS_POPUP | WS_BORDER | WS_SYSMENU; CAPTION adds WS_CAPTION and FONT adds
// DS_SETFONT, whatever STYLE says. Every control is WS_CHILD | WS_VISIBLE plus its statement's
// defaults, to which the style given adds bits and from which NOT removes them.
#include <string_view>

#include "tools/rc/constants.h"
#include "tools/rc/encode.h"
#include "tools/rc/script_parser.h"

namespace tools::rc {

using namespace platform::module;

namespace {

// Parses a DIALOG statement into a DialogTemplate and adds the encoded result as a resource.
// ParseDialog reads the position, then the optional statements in whatever order they come, and
// calls ParseControl once per control until END. ParseControl appends a finished item to the list
// only when its whole statement was read. Both return false on failure, and callers pass that up
// at once, so no resource is added from a dialog with an error.
constexpr std::uint32_t kWsBorder = 0x00800000, kWsTabStop = 0x00010000, kWsGroup = 0x00020000;

// Statements of the form: KEYWORD [text,] id, x, y, cx, cy [, style].
struct ControlStatement {
  std::string_view keyword;
  ControlClass controlClass;
  std::uint32_t defaults;  // besides WS_CHILD | WS_VISIBLE
  // Whether quoted text and a comma come before the id.
  bool hasText;
};

constexpr ControlStatement kStatements[] = {
    {"LTEXT", ControlClass::kStatic, 0x0 | kWsGroup, true},                  // SS_LEFT
    {"CTEXT", ControlClass::kStatic, 0x1 | kWsGroup, true},                  // SS_CENTER
    {"RTEXT", ControlClass::kStatic, 0x2 | kWsGroup, true},                  // SS_RIGHT
    {"PUSHBUTTON", ControlClass::kButton, 0x0 | kWsTabStop, true},           // BS_PUSHBUTTON
    {"DEFPUSHBUTTON", ControlClass::kButton, 0x1 | kWsTabStop, true},        // BS_DEFPUSHBUTTON
    {"EDITTEXT", ControlClass::kEdit, 0x0 | kWsBorder | kWsTabStop, false},  // ES_LEFT
    {"LISTBOX", ControlClass::kListBox, 0x1 | kWsBorder, false},             // LBS_NOTIFY
};

// ICON is kept out of the table because its text may be a number or a bare name and its size may
// be omitted.
constexpr std::uint32_t kIconDefaults = 0x3;  // SS_ICON

// Compares without regard to case. Only the characters of `name` are raised to upper case, so the
// entries in the table must be written in capitals. Nothing returned means the script names a
// class of its own.
std::optional<ControlClass> PredefinedClass(std::string_view name) {
  static constexpr std::pair<std::string_view, ControlClass> kClasses[] = {
      {"BUTTON", ControlClass::kButton},       {"EDIT", ControlClass::kEdit},
      {"STATIC", ControlClass::kStatic},       {"LISTBOX", ControlClass::kListBox},
      {"SCROLLBAR", ControlClass::kScrollBar}, {"COMBOBOX", ControlClass::kComboBox}};
  for (auto [text, cls] : kClasses) {
    // The loop below indexes `name` by the length of `text`, so the lengths have to match first.
    if (text.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i)
      same = text[i] == std::toupper(static_cast<unsigned char>(name[i]));
    if (same) return cls;
  }
  return std::nullopt;
}

}  // namespace

// `at` is the place reported for errors that concern the dialog as a whole, such as a missing END
// or too many controls.
bool ScriptParser::ParseDialog(const ResourceId& name, std::uint16_t flags, const Token& at) {
  DialogTemplate dialog;
  if (!ParseInt16(dialog.x, "x") || !ExpectComma("after the dialog's x") || !ParseInt16(dialog.y, "y") ||
      !ExpectComma("after the dialog's y") || !ParseInt16(dialog.cx, "width") ||
      !ExpectComma("after the dialog's width") || !ParseInt16(dialog.cy, "height"))
    return false;

  std::uint32_t style = kWsPopup | kWsBorder | kWsSysMenu;
  bool hasCaption = false;
  // Repeated statements are accepted and the last one wins. The first token that starts none of
  // them ends the loop and must then be BEGIN.
  for (;;) {
    const Token& t = Peek();
    if (t.IsKeyword("STYLE")) {
      Next();
      // ParseStyle works on the value it is given, so the default style is cleared first;
      // otherwise its bits would stay in every dialog that has a STYLE.
      style = 0;
      if (!ParseStyle(style)) return false;
    } else if (t.IsKeyword("CAPTION")) {
      Next();
      if (!ParseString(dialog.caption, "the caption")) return false;
      hasCaption = true;
    } else if (t.IsKeyword("FONT")) {
      Next();
      DialogFont font;
      std::int64_t size;
      const Token& sizeToken = Peek();
      if (!ParseExpression(size)) return false;
      // Checked while still 64 bits wide: 65536 would turn into 0 once narrowed to the 16-bit
      // field.
      if (size < 1 || size > 0xFFFF) return Fail(sizeToken, "font size " + std::to_string(size) + " is out of range");
      font.pointSize = static_cast<std::uint16_t>(size);
      if (!ExpectComma("between the font size and its name") || !ParseString(font.faceName, "the font's name"))
        return false;
      dialog.font = std::move(font);
    } else if (t.IsKeyword("MENU")) {
      Next();
      ResourceId menu(0);
      if (!ParseResourceName(menu)) return false;
      dialog.menu = menu;
    } else if (t.IsKeyword("CLASS")) {
      Next();
      if (!ParseString(dialog.className, "the class name")) return false;
    } else if (t.IsKeyword("LANGUAGE")) {
      // The keyword is still unread when ParseLanguage is called, unlike in the branches above.
      if (!ParseLanguage()) return false;
    } else {
      break;
    }
  }
  // Applied after the loop, as a STYLE that follows CAPTION would otherwise wipe the bit out. The
  // flag is used instead of testing the text, so CAPTION "" counts too.
  if (hasCaption) style |= kWsCaption;
  if (dialog.font) {
    style |= kDsSetFont;
  } else {
    style &= ~kDsSetFont;  // a font bit without a font would make the template unreadable
  }
  dialog.style = style;

  if (!ExpectBegin("to open the dialog's controls")) return false;
  while (!IsEnd(Peek())) {
    // Without this test a script that stops inside the dialog would be reported as a bad control
    // instead of a missing END.
    if (AtEnd()) return Fail(at, "DIALOG has no END");
    if (!ParseControl(dialog.items)) return false;
  }
  Next();
  // The template stores the count in one byte. The encoder checks this as well, but here the
  // message can name the dialog.
  if (dialog.items.size() > 255) return Fail(at, "dialog " + name.ToString() + " has more than 255 controls");
  auto data = EncodeDialogTemplate(dialog);
  if (!data) return Fail(at, "dialog " + name.ToString() + ": " + data.error());
  return AddResource(ResourceType::kDialog, name, std::move(data).value(), flags, at);
}

// Reads one control: first the statements of the common form, then ICON, then CONTROL. `style`
// starts with the bits every control has, collects the statement's defaults, and is copied into
// the item once the style argument, if there is one, has been applied.
bool ScriptParser::ParseControl(std::vector<DialogItem>& items) {
  const Token& keyword = Next();
  DialogItem item;
  std::uint32_t style = kWsChild | kWsVisible;
  auto parseBox = [&](bool withSize) {
    if (!ParseInt16(item.x, "x") || !ExpectComma("after the control's x") || !ParseInt16(item.y, "y")) return false;
    if (!withSize) return true;
    return ExpectComma("after the control's y") && ParseInt16(item.cx, "width") &&
           ExpectComma("after the control's width") && ParseInt16(item.cy, "height");
  };
  // Text, or for icons and CONTROL also a resource number, or an icon's name.
  auto parseText = [&](bool allowOrdinal) {
    const Token& t = Peek();
    if (t.kind == TokenKind::kString) {
      item.text = Next().text;
      return true;
    }
    // For ICON and CONTROL a number becomes an ordinal; a bare name, tried after it, is kept as
    // text just like a quoted one.
    if (allowOrdinal && StartsExpression(t)) {
      std::uint16_t ordinal;
      if (!ParseId(ordinal, "resource id")) return false;
      item.textOrdinal = ordinal;
      return true;
    }
    if (allowOrdinal && t.kind == TokenKind::kName) {
      item.text = Next().text;
      return true;
    }
    return Fail(t, "expected the control's text in quotes, found '" + t.text + "'");
  };

  for (const ControlStatement& s : kStatements) {
    if (!keyword.IsKeyword(s.keyword)) continue;
    item.controlClass = s.controlClass;
    style |= s.defaults;
    if (s.hasText && (!parseText(false) || !ExpectComma("after the control's text"))) return false;
    if (!ParseId(item.id, "control id") || !ExpectComma("after the control's id") || !parseBox(true)) return false;
    if (Peek().IsPunct(',')) {
      Next();
      // `style` already holds the defaults, so that NOT can remove them: a PUSHBUTTON starts at
      // 0x50010000, and NOT WS_TABSTOP leaves 0x50000000.
      if (!ParseStyle(style)) return false;
    }
    item.style = style;
    items.push_back(std::move(item));
    return true;
  }

  if (keyword.IsKeyword("ICON")) {
    item.controlClass = ControlClass::kStatic;
    style |= kIconDefaults;
    if (!parseText(true) || !ExpectComma("after the icon") || !ParseId(item.id, "control id") ||
        !ExpectComma("after the control's id") || !parseBox(false))
      return false;
    // After x and y come either nothing, a width and height, or those and a style. A style cannot
    // be given without the size, since a value after y is read as the width.
    if (Peek().IsPunct(',')) {
      Next();
      if (!ParseInt16(item.cx, "width") || !ExpectComma("after the control's width") || !ParseInt16(item.cy, "height"))
        return false;
      if (Peek().IsPunct(',')) {
        Next();
        if (!ParseStyle(style)) return false;
      }
    }
    item.style = style;
    items.push_back(std::move(item));
    return true;
  }

  if (keyword.IsKeyword("CONTROL")) {
    if (!parseText(true) || !ExpectComma("after the control's text") || !ParseId(item.id, "control id") ||
        !ExpectComma("after the control's id"))
      return false;
    const Token& cls = Next();
    if (cls.kind != TokenKind::kString && cls.kind != TokenKind::kName)
      return Fail(cls, "expected the control's class, found '" + cls.text + "'");
    if (auto predefined = PredefinedClass(cls.text)) {
      item.controlClass = *predefined;
    } else {
      // The template marks a predefined class by a byte of 0x80 or more where a name would start,
      // so such a name would be read back as a class code. An empty one could not be told from a
      // missing name.
      if (cls.text.empty() || static_cast<unsigned char>(cls.text[0]) >= 0x80)
        return Fail(cls, "class name \"" + cls.text + "\" cannot be stored");
      item.className = cls.text;
    }
    // The style is required here, and only WS_CHILD and WS_VISIBLE are set beforehand, whatever
    // the class.
    if (!ExpectComma("after the control's class") || !ParseStyle(style) || !ExpectComma("after the control's style") ||
        !parseBox(true))
      return false;
    item.style = style;
    items.push_back(std::move(item));
    return true;
  }

  // A name is probably a control keyword this parser lacks, so the message lists those it knows;
  // other tokens get the general message.
  if (keyword.kind == TokenKind::kName)
    return Fail(keyword, "control statement " + keyword.text +
                             " is not supported (use LTEXT, CTEXT, RTEXT, PUSHBUTTON, DEFPUSHBUTTON, EDITTEXT, "
                             "LISTBOX, ICON or CONTROL)");
  return Fail(keyword, "expected a control statement or END");
}

}  // namespace tools::rc
