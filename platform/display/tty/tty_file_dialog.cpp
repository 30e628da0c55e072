// The open and save dialogs of the terminal display: a path field over a listing of a folder.
//
// The name typed (or picked from the list) is taken relative to the folder shown, or as it stands
// when it begins with '/'; a folder is opened rather than chosen. Whether the file must exist, or
// may be replaced, is the caller's to ask, as with every file dialog of the displays.
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/display/tty/tty_overlay.h"
#include "platform/dosfs/ansi.h"

namespace platform::display::tty {
namespace {

namespace stdfs = std::filesystem;

// "*.txt;*.doc" against a name, letters in either case; "*.*" takes every name.
bool Matches(const std::string& patterns, const std::string& name) {
  std::size_t start = 0;
  // For "*.txt;*.doc" the parts start at 0 and 6; after the second, end is the size 11 and start
  // becomes 12, which ends the loop.
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    const std::string pattern = patterns.substr(start, end - start);
    // Taken before fnmatch, for which "*.*" needs a dot in the name and would leave out "README".
    if (pattern == "*.*" || pattern == "*") return true;
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Settles the starting folder and proposed name, then fills the list, so that the first Draw has
// entries to show. The label order matters: Handle takes button 0 as accept and button 1 as
// cancel.
FileDialogOverlay::FileDialogOverlay(const user::FileDialogRequest& request) : request_(request) {
  folder_ = request.initialDirHost;
  std::error_code error;
  // current_path gives an empty path when it fails, and the next line then falls back to the root.
  if (folder_.empty() || !stdfs::is_directory(folder_, error)) folder_ = stdfs::current_path(error).string();
  if (folder_.empty()) folder_ = "/";
  name_ = FromUtf8(dosfs::AnsiToUtf8(request.fileName));
  // A proposed name is replaced as a whole by the first character typed, or cleared by the first
  // Backspace.
  nameProposed_ = !name_.empty();
  buttons_.labels = {request.save ? "&Save" : "&Open", "Cancel"};
  buttons_.focus = -1;
  List();
}

// Rebuilds entries_ from folder_ and the current filter: "..", then folders, then matching files.
// It has to run after either of them changes, and it puts the selection and scroll position back
// to the top, since old indexes mean nothing in the new list.
void FileDialogOverlay::List() {
  entries_.clear();
  std::error_code error;
  const stdfs::path folder(folder_);
  // The root has no relative part, so it gets no ".." entry.
  if (folder.has_relative_path()) entries_.push_back({"..", true});
  std::vector<Entry> folders, files;
  const std::string patterns = filter_ < static_cast<int>(request_.filters.size())
                                   ? request_.filters[static_cast<std::size_t>(filter_)].second
                                   : std::string("*.*");
  // The error_code forms don't throw: a folder that cannot be read just ends the loop, and ".."
  // remains as the way out.
  for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    // Links are followed, so a link to a folder is listed as a folder. An entry whose type cannot
    // be read counts as a file and has to pass the filter.
    if (it->is_directory(typeError)) {
      folders.push_back({name, true});
    } else if (Matches(patterns, name)) {
      files.push_back({name, false});
    }
  }
  // Names compare byte by byte, so "Zoo" comes before "apple".
  auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
  selected_ = 0;
  top_ = 0;
}

void FileDialogOverlay::Enter(const std::string& folder) {
  std::error_code error;
  // Resolves ".." and links, so choosing ".." in "/a/b" shows "/a" rather than "/a/b/..". If that
  // fails, the path is used as given.
  stdfs::path target = stdfs::weakly_canonical(stdfs::path(folder), error);
  if (error) target = folder;
  folder_ = target.string();
  error_.clear();
  List();
}

// Opens a folder or accepts a file. The index check also covers an empty list, where selected_ is
// 0. What Accept returns is dropped here, so Handle looks at answer_ to see whether a file was
// chosen.
void FileDialogOverlay::Choose(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  const Entry& entry = entries_[static_cast<std::size_t>(index)];
  // entry refers into entries_, which Enter rebuilds through List, so it must not be used after
  // this call.
  if (entry.folder) {
    Enter((stdfs::path(folder_) / entry.name).string());
    return;
  }
  name_ = FromUtf8(entry.name);
  Accept();
}

// Returns true when answer_ holds a path and the dialog can close; false keeps it open, either
// with a message or showing another folder.
bool FileDialogOverlay::Accept() {
  const std::string name = ToUtf8(name_);
  if (name.empty()) {
    error_ = "Type a file name, or pick one from the list.";
    return false;
  }
  const stdfs::path path = name[0] == '/' ? stdfs::path(name) : stdfs::path(folder_) / name;
  std::error_code error;
  // A path that does not exist is no folder either, so a new name to save under goes on to the
  // answer.
  if (stdfs::is_directory(path, error)) {
    Enter(path.string());
    name_.clear();
    return false;
  }
  // Normalised by its text alone, which works for files that do not exist yet: "/a/b/../c.txt"
  // becomes "/a/c.txt".
  answer_ = {user::FileDialogAnswer::Kind::kHostPath, path.lexically_normal().string()};
  return true;
}

// Draws the whole dialog and records where the fields and the list lie, which Handle needs for
// clicks and paging; so a Draw must come before input. It returns false when there is no room, and
// RunOverlay then passes on nothing but Escape.
bool FileDialogOverlay::Draw(Canvas& canvas, const RenderOptions& options) {
  // Four rows and columns are kept back, so the smallest screen that serves has 44 columns and 15
  // rows.
  const int cols = std::min(canvas.Cols() - 4, 72), rows = std::min(canvas.Rows() - 4, 20);
  if (cols < 40 || rows < 11) {
    Renderer::TooSmall(canvas, request_.title, 13, 42, options.glyphs);
    return false;
  }
  const bool unicode = options.glyphs.unicode;
  const Renderer::Block block = Renderer::CentredBlock(canvas.Rows(), canvas.Cols(), rows, cols);
  Renderer::DrawWindow(canvas, block, request_.title, options.glyphs, true);
  const CellStyle face = FaceStyle();

  const int left = block.col + 1, width = block.cols - 2;
  auto field = [&](int row, std::u32string_view label, std::u32string value, bool active, bool fromRight) {
    canvas.Text(row, left, label, face);
    const int at = left + static_cast<int>(label.size());
    const int room = width - static_cast<int>(label.size());
    MakeShowable(value, unicode);
    // The cursor mark is added before the length is checked, so that it stays visible at the end
    // of a long name.
    if (active) value += unicode ? U'▏' : U'_';
    if (static_cast<int>(value.size()) > room && room > 1) {
      // With room for 10 and a value of 15 characters, fromRight shows the mark and the last 9,
      // the end being typed; otherwise the first 10 are shown.
      value = fromRight ? (unicode ? U"…" : U"<") + value.substr(value.size() - static_cast<std::size_t>(room - 1))
                        : value.substr(0, static_cast<std::size_t>(room));
    }
    const CellStyle style = active ? HighlightStyle() : WindowStyle();
    canvas.Fill(row, at, 1, room, U' ', style);
    canvas.Text(row, at, value, style, room);
  };
  nameRow_ = block.row;
  field(nameRow_, U"File name: ", name_, part_ == Part::kName, true);
  canvas.Text(block.row + 1, left, U"Folder:    ", face);
  std::u32string folder = FromUtf8(folder_);
  MakeShowable(folder, unicode);
  // 11 is the length of the label, the same as for "File name: " and "Type:      ", so the three
  // values line up.
  const int folderRoom = width - 11;
  if (static_cast<int>(folder.size()) > folderRoom) {
    folder = (unicode ? U"…" : U"<") + folder.substr(folder.size() - static_cast<std::size_t>(folderRoom - 1));
  }
  canvas.Text(block.row + 1, left + 11, folder, face);

  listRow_ = block.row + 3;
  listCol_ = left + 1;
  listCols_ = width - 2;
  // The other 8 rows are name, folder, the list's two frame rows, type, message, a blank and the
  // buttons; with 20 rows the list gets 12.
  listRows_ = std::max(1, rows - 8);
  CellStyle listFrame = face;
  listFrame.bold = part_ == Part::kList;
  canvas.Frame(listRow_, listCol_, listRows_, listCols_, listFrame, options.glyphs, part_ == Part::kList);
  canvas.Fill(listRow_, listCol_, listRows_, listCols_, U' ', WindowStyle());
  // The inner max keeps the upper bound at 0 for an empty list, as clamp needs bounds in order.
  selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(entries_.size()) - 1));
  // Scrolls just far enough to show the selection: with 12 list rows and top_ 0, selecting entry
  // 12 makes top_ 1.
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + listRows_) top_ = selected_ - listRows_ + 1;
  for (int i = 0; i < listRows_ && top_ + i < static_cast<int>(entries_.size()); ++i) {
    const Entry& entry = entries_[static_cast<std::size_t>(top_ + i)];
    std::u32string text = (entry.folder ? (unicode ? U"▸ " : U"> ") : U"  ") + FromUtf8(entry.name) + (entry.folder ? U"/" : U"");
    MakeShowable(text, unicode);
    const bool selected = top_ + i == selected_;
    const CellStyle style = selected && part_ == Part::kList ? HighlightStyle() : WindowStyle();
    // Fills the row first, so that the highlight runs across the list and not just under the name.
    if (selected) canvas.Fill(listRow_ + i, listCol_, 1, listCols_, U' ', style);
    canvas.Text(listRow_ + i, listCol_, text, style, listCols_);
  }
  if (entries_.empty()) canvas.Text(listRow_, listCol_, U"(nothing here)", WindowStyle(), listCols_);

  typeRow_ = listRow_ + listRows_ + 1;
  std::u32string type = U"All files";
  if (filter_ < static_cast<int>(request_.filters.size())) {
    type = ToCells(request_.filters[static_cast<std::size_t>(filter_)].first, unicode);
  }
  if (request_.filters.size() > 1) type += unicode ? U"  ◂ ▸" : U"  < >";
  field(typeRow_, U"Type:      ", type, part_ == Part::kType, false);
  if (!error_.empty()) canvas.Text(typeRow_ + 1, left, ToCells(error_, unicode), {0xC00000, face.bg, true}, width);
  // Keeps the rule that focus is -1 unless the buttons are the active part, also after a click or
  // a typed character has changed part_.
  buttons_.focus = part_ == Part::kButtons ? std::max(0, buttons_.focus) : -1;
  buttons_.Draw(canvas, block.row + block.rows - 1, block.col + block.cols - buttons_.Width() - 1, options);
  return true;
}

// Returns true when the dialog is to close: with answer_ emptied for a cancel, or filled in by
// Accept.
bool FileDialogOverlay::Handle(const TerminalInput& input) {
  const int count = static_cast<int>(entries_.size());
  // Moves the selection within the list and copies a file's name into the name field as a
  // proposal; on a folder the name stays as it was.
  auto move = [&](int to) {
    selected_ = std::clamp(to, 0, std::max(0, count - 1));
    if (count > 0 && !entries_[static_cast<std::size_t>(selected_)].folder) {
      name_ = FromUtf8(entries_[static_cast<std::size_t>(selected_)].name);
      nameProposed_ = true;
    }
  };
  // Goes round name, list, type and buttons, with each of the two buttons a stop of its own.
  auto cycle = [&](bool back) {
    const Part order[] = {Part::kName, Part::kList, Part::kType, Part::kButtons};
    if (part_ == Part::kButtons && !back && buttons_.focus == 0) {
      buttons_.focus = 1;
      return;
    }
    if (part_ == Part::kButtons && back && buttons_.focus == 1) {
      buttons_.focus = 0;
      return;
    }
    int at = 0;
    for (int i = 0; i < 4; ++i) {
      if (order[i] == part_) at = i;
    }
    // Adding 3 modulo 4 is one step back: from the name, (0 + 3) % 4 reaches the buttons, and
    // going back enters them at Cancel.
    part_ = order[(at + (back ? 3 : 1)) % 4];
    buttons_.focus = part_ == Part::kButtons ? (back ? 1 : 0) : -1;
  };
  switch (input.kind) {
    case TerminalInput::Kind::kKey:
      switch (input.key) {
        case TerminalInput::kTab: cycle(false); return false;
        case TerminalInput::kBackTab: cycle(true); return false;
        case TerminalInput::kEscape: answer_ = {}; return true;
        case TerminalInput::kEnter:
          if (part_ == Part::kButtons && buttons_.focus == 1) {
            answer_ = {};
            return true;
          }
          if (part_ == Part::kList) {
            // Read before Choose, which may rebuild entries_ and reset selected_. Opening a folder
            // must keep the dialog open.
            const bool folder = count > 0 && entries_[static_cast<std::size_t>(selected_)].folder;
            Choose(selected_);
            return !folder && answer_.kind != user::FileDialogAnswer::Kind::kCancelled;
          }
          return Accept();
        case TerminalInput::kBackspace:
          // After clearing a proposal the name is empty, so the next line removes nothing more.
          if (part_ == Part::kName && nameProposed_) name_.clear();
          if (part_ == Part::kName && !name_.empty()) name_.pop_back();
          nameProposed_ = false;
          return false;
        case TerminalInput::kUp:
        case TerminalInput::kDown:
        case TerminalInput::kLeft:
        case TerminalInput::kRight:
          if (part_ == Part::kType && !request_.filters.empty()) {
            const int filters = static_cast<int>(request_.filters.size());
            const bool back = input.key == TerminalInput::kUp || input.key == TerminalInput::kLeft;
            // With 3 filters, going back from 0 gives (0 + 2) % 3 = 2. The list is then read
            // again, as other files may match.
            filter_ = (filter_ + (back ? filters - 1 : 1)) % filters;
            List();
          } else if (part_ == Part::kButtons) {
            buttons_.focus = 1 - buttons_.focus;
          } else if (input.key == TerminalInput::kUp || input.key == TerminalInput::kDown) {
            part_ = Part::kList;
            move(selected_ + (input.key == TerminalInput::kUp ? -1 : 1));
          }
          return false;
        case TerminalInput::kPageUp: part_ = Part::kList; move(selected_ - listRows_); return false;
        case TerminalInput::kPageDown: part_ = Part::kList; move(selected_ + listRows_); return false;
        case TerminalInput::kHome: if (part_ == Part::kList) move(0); return false;
        case TerminalInput::kEnd: if (part_ == Part::kList) move(count - 1); return false;
        default: return false;
      }
    case TerminalInput::Kind::kChar: {
      // Letters with Alt are button shortcuts; without Alt they belong to the file name.
      if (input.alt) {
        const int button = buttons_.WithMnemonic(input.ch);
        if (button == 0) return Accept();
        if (button == 1) {
          answer_ = {};
          return true;
        }
        return false;
      }
      // Checked before the character is added to the name, so that Space presses the focused
      // button.
      if (input.ch == U' ' && part_ == Part::kButtons) {
        if (buttons_.focus == 1) {
          answer_ = {};
          return true;
        }
        return Accept();
      }
      // Typing goes to the name field whichever part was active.
      part_ = Part::kName;
      if (nameProposed_) name_.clear();
      nameProposed_ = false;
      name_ += input.ch;
      error_.clear();
      return false;
    }
    case TerminalInput::Kind::kMouse: {
      if (input.mouse == TerminalInput::kWheelUp || input.mouse == TerminalInput::kWheelDown) {
        part_ = Part::kList;
        move(selected_ + (input.mouse == TerminalInput::kWheelUp ? -3 : 3));
        return false;
      }
      const int button = buttons_.At(input.row, input.col);
      if (button == 1) {
        answer_ = {};
        return true;
      }
      if (button == 0) return Accept();
      if (input.row == nameRow_) part_ = Part::kName;
      if (input.row == typeRow_) part_ = Part::kType;
      if (input.row >= listRow_ && input.row < listRow_ + listRows_ && input.col >= listCol_ &&
          input.col < listCol_ + listCols_) {
        part_ = Part::kList;
        // With top_ 5 and listRow_ 10, a click on row 12 means entry 7. Rows below the last entry
        // just activate the list.
        const int index = top_ + input.row - listRow_;
        if (index < count) {
          move(index);
          // A single click selects; a double click also opens the folder or accepts the file, as
          // Enter does in the list.
          if (input.mouse == TerminalInput::kDoubleClick) {
            const bool folder = entries_[static_cast<std::size_t>(index)].folder;
            Choose(index);
            return !folder && answer_.kind != user::FileDialogAnswer::Kind::kCancelled;
          }
        }
      }
      return false;
    }
    default: return false;
  }
}

}  // namespace platform::display::tty
