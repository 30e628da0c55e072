// Reading UI scripts, line by line and token by token.
#include "platform/display/ui_script.h"

#include <charconv>

#include "platform/host/settings_file.h"

namespace platform::display {
namespace {

// Turns the text of a UI script into a list of steps, or into one error that names the file and
// line. Each line goes through Tokenize and then either sets the screen or transcript or goes to
// ParseStep, which checks the tokens against the verb and fills a Step. Both return an error text,
// empty for success, and the first error ends the parse and drops the script. Step::Describe goes
// the other way and writes a step in one fixed spelling, while TextMatch::Matches compares a shown
// text with the one a step asks for.
constexpr std::size_t kMaxScriptBytes = 4u << 20;
constexpr std::size_t kMaxLine = 65536;
constexpr std::size_t kMaxSteps = 100000;

struct Token {
  std::string key;    // "caption" in caption="..."; empty for a bare word or string
  std::string value;  // the word, or the (unquoted) string
  bool contains = false;  // "~="
  // Tells a string from a bare word with the same letters: open -> "cancel" answers with a path,
  // open -> cancel cancels the dialog.
  bool quoted = false;
};

// Splits a line into tokens: bare words, "strings" with \" \\ \n \r \t \xHH escapes, and
// key=value / key~=value pairs whose value is a word or a string. Returns an error text or "".
std::string Tokenize(std::string_view line, std::vector<Token>& tokens) {
  std::size_t at = 0;
  // Expects `at` on the opening quote and leaves it just past the closing one, so the caller goes
  // on from there. The text is appended to `out` with its escapes resolved.
  const auto readString = [&](std::string& out) -> std::string {
    ++at;  // the opening quote
    while (at < line.size() && line[at] != '"') {
      char c = line[at++];
      if (c == '\\') {
        if (at >= line.size()) return "a string ends in a backslash";
        const char e = line[at++];
        switch (e) {
          case '"': c = '"'; break;
          case '\\': c = '\\'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'x': {
            // Keeps the two-character range given to from_chars inside the line.
            if (at + 2 > line.size()) return "\\x needs two hex digits";
            unsigned v = 0;
            const auto r = std::from_chars(line.data() + at, line.data() + at + 2, v, 16);
            // from_chars stops at the first character that is no hex digit, so comparing the end
            // pointer refuses "\x4g", where it would otherwise accept the 4 alone.
            if (r.ptr != line.data() + at + 2) return "\\x needs two hex digits";
            at += 2;
            c = static_cast<char>(v);
            break;
          }
          default: return std::string("unknown escape \\") + e;
        }
      }
      out += c;
    }
    if (at >= line.size()) return "a string is not closed";
    ++at;  // the closing quote
    return "";
  };
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    // A '#' starts a comment only where a token could begin. Inside a word or string it is
    // ordinary text, so a#b stays one word.
    if (line[at] == '#') break;
    Token token;
    if (line[at] == '"') {
      token.quoted = true;
      if (std::string e = readString(token.value); !e.empty()) return e;
    } else {
      std::size_t end = at;
      // A '~' ends the word only when '=' follows. That is why finding '~' below is enough to know
      // the operator is "~=" and to skip two characters: text~="quit?" gives key "text", contains
      // set and value "quit?".
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '=' && line[end] != '"' &&
             !(line[end] == '~' && end + 1 < line.size() && line[end + 1] == '=')) {
        ++end;
      }
      std::string word(line.substr(at, end - at));
      at = end;
      if (at < line.size() && (line[at] == '=' || line[at] == '~')) {
        token.contains = line[at] == '~';
        at += token.contains ? 2 : 1;
        token.key = word;
        if (at < line.size() && line[at] == '"') {
          token.quoted = true;
          if (std::string e = readString(token.value); !e.empty()) return e;
        } else {
          // A bare value runs to the next blank, so it may itself hold '=' or '"': a=b=c gives key
          // "a" and value "b=c".
          std::size_t vend = at;
          while (vend < line.size() && line[vend] != ' ' && line[vend] != '\t') ++vend;
          token.value = std::string(line.substr(at, vend - at));
          at = vend;
        }
      } else {
        token.value = word;
      }
    }
    tokens.push_back(std::move(token));
  }
  return "";
}

// The whole text must be a number within low..high, both included: "12x", an empty text and a
// value too large for int are refused. `out` is written only on success, so a default already in
// it survives a failure.
bool ParseInt(std::string_view text, int low, int high, int& out) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

bool IsButtonName(std::string_view name) {
  for (std::string_view b : {"ok", "cancel", "yes", "no", "abort", "retry", "ignore", "default"}) {
    if (name == b) return true;
  }
  return false;
}

bool IsIconName(std::string_view name) {
  for (std::string_view b : {"none", "stop", "question", "exclamation", "information"}) {
    if (name == b) return true;
  }
  return false;
}

bool IsButtonSet(std::string_view name) {
  for (std::string_view b : {"ok", "okcancel", "yesno", "yesnocancel", "retrycancel", "abortretryignore"}) {
    if (name == b) return true;
  }
  return false;
}

bool IsKeyName(std::string_view name) {
  for (std::string_view b : {"escape", "enter", "tab", "space", "up", "down", "home", "end"}) {
    if (name == b) return true;
  }
  return false;
}

// The reverse of the string reading in Tokenize for quotes, backslashes and newlines: C:\APP
// becomes "C:\\APP". Other bytes are copied as they are.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Reads one step from its tokens; returns an error text or "".
std::string ParseStep(const std::vector<Token>& tokens, Step& step) {
  // Relies on ParseUiScript having checked that there is a first token and that it is a bare word.
  const std::string& verb = tokens[0].value;
  std::size_t next = 1;
  // The positional arguments of each verb.
  const auto number = [&](int low, int high, int& out, const char* what) -> std::string {
    // Only a bare word counts as a positional number, so click "1" and click id=1 are both
    // refused. On success `next` moves on, which lets a verb call this once for each number it
    // takes.
    if (next >= tokens.size() || !tokens[next].key.empty() || tokens[next].quoted ||
        !ParseInt(tokens[next].value, low, high, out)) {
      return std::string(verb) + " needs " + what;
    }
    ++next;
    return "";
  };
  std::string e;
  if (verb == "message") step.kind = StepKind::kMessage;
  else if (verb == "dialog") { step.kind = StepKind::kDialog; e = number(0, 65535, step.id, "a template id"); }
  else if (verb == "click") { step.kind = StepKind::kClick; e = number(0, 65535, step.id, "a control id"); }
  else if (verb == "select" || verb == "dblclick") {
    step.kind = verb == "select" ? StepKind::kSelect : StepKind::kDoubleClick;
    e = number(0, 65535, step.id, "a control id and an item index");
    // Skipped when the first number failed, so that its error is not overwritten. Both calls carry
    // the same text, and "select 1015" therefore names both arguments.
    if (e.empty()) e = number(0, 32767, step.index, "a control id and an item index");
  } else if (verb == "close") step.kind = StepKind::kClose;
  else if (verb == "key") {
    step.kind = StepKind::kKey;
    if (next >= tokens.size() || !tokens[next].key.empty() || !IsKeyName(tokens[next].value)) {
      return "key needs one of escape, enter, tab, space, up, down, home, end";
    }
    step.key = tokens[next++].value;
  } else if (verb == "expect") {
    step.kind = StepKind::kExpect;
    e = number(0, 65535, step.id, "a control id");
  } else if (verb == "open") step.kind = StepKind::kOpen;
  else if (verb == "save") step.kind = StepKind::kSave;
  else return "unknown step \"" + verb + "\"";
  if (!e.empty()) return e;

  bool haveCheck = false;
  bool haveAnswer = false;
  // What is left are options in any order, then the answer. `next` already stands past the
  // positional arguments.
  for (; next < tokens.size(); ++next) {
    const Token& t = tokens[next];
    if (t.key.empty() && !t.quoted && t.value == "->") {
      // The token after the arrow must be the last one. For "open ->" there are two tokens and
      // next is 1, so 2 is compared with 1 and the line is refused; a second answer fails in the
      // same way.
      if (next + 1 != tokens.size() - 1) return "-> needs exactly one answer at the end of the line";
      const Token& answer = tokens[next + 1];
      if (!answer.key.empty()) return "the answer after -> is a word or a string";
      if (step.kind == StepKind::kMessage) {
        if (!IsButtonName(answer.value)) return "a message box is answered with ok, cancel, yes, no, abort, retry, ignore or default";
        step.answer = answer.value;
      } else if (step.kind == StepKind::kOpen || step.kind == StepKind::kSave) {
        if (!answer.quoted && answer.value == "cancel") {
          step.cancel = true;
        } else if (answer.quoted && !answer.value.empty()) {
          step.answer = answer.value;
        } else {
          return "a file dialog is answered with a \"path\" or cancel";
        }
      } else {
        return verb + " takes no answer";
      }
      haveAnswer = true;
      break;
    }
    const bool fileDialog = step.kind == StepKind::kOpen || step.kind == StepKind::kSave;
    const bool action = step.kind == StepKind::kClick || step.kind == StepKind::kSelect ||
                        step.kind == StepKind::kDoubleClick || step.kind == StepKind::kClose ||
                        step.kind == StepKind::kKey;
    const auto match = [&](std::optional<TextMatch>& slot) { slot = TextMatch{t.value, t.contains}; };
    // Bare words are state checks for expect alone; for the other verbs they fall through to the
    // "unexpected" error below.
    if (step.kind == StepKind::kExpect && t.key.empty() && !t.quoted) {
      if (t.value == "enabled") step.check = Check::kEnabled;
      else if (t.value == "disabled") step.check = Check::kDisabled;
      else if (t.value == "visible") step.check = Check::kVisible;
      else if (t.value == "hidden") step.check = Check::kHidden;
      else return "expect checks text=, count=, selected=, enabled, disabled, visible or hidden";
      haveCheck = true;
      continue;
    }
    if (t.key.empty()) return "unexpected \"" + t.value + "\"";
    // Has to come before the keys are told apart, because the branches for numbers and names below
    // do not look at `contains` and would take in~=5 as in=5.
    if (t.contains && t.key != "text" && t.key != "caption" && t.key != "title") return "~= is only for texts";
    if (t.key == "in" && (action || step.kind == StepKind::kExpect)) {
      int v = 0;
      if (!ParseInt(t.value, 0, 65535, v)) return "in= needs a template id";
      step.in = v;
    } else if (t.key == "after" && action) {
      if (!ParseInt(t.value, 1, 1000000000, step.after)) return "after= needs a count from 1";
    } else if (t.key == "caption" && (step.kind == StepKind::kMessage || step.kind == StepKind::kDialog)) {
      match(step.caption);
    } else if (t.key == "text" && (step.kind == StepKind::kMessage || step.kind == StepKind::kExpect)) {
      match(step.text);
      if (step.kind == StepKind::kExpect) {
        step.check = Check::kText;
        haveCheck = true;
      }
    } else if (t.key == "icon" && step.kind == StepKind::kMessage) {
      if (!IsIconName(t.value)) return "icon= is none, stop, question, exclamation or information";
      step.icon = t.value;
    } else if (t.key == "buttons" && step.kind == StepKind::kMessage) {
      if (!IsButtonSet(t.value)) return "buttons= is ok, okcancel, yesno, yesnocancel, retrycancel or abortretryignore";
      step.buttons = t.value;
    } else if (t.key == "default" && step.kind == StepKind::kMessage) {
      // "default" is a valid answer for a message box, but here a particular button has to be
      // named.
      if (!IsButtonName(t.value) || t.value == "default") return "default= names a button";
      step.defaultButton = t.value;
    } else if ((t.key == "count" || t.key == "selected") && step.kind == StepKind::kExpect) {
      if (!ParseInt(t.value, -1, 1000000, step.value)) return t.key + "= needs a number";
      step.check = t.key == "count" ? Check::kCount : Check::kSelected;
      haveCheck = true;
    } else if (fileDialog && t.key == "title") {
      match(step.title);
    } else if (fileDialog && t.key == "filter") {
      match(step.filter);
    } else if (fileDialog && t.key == "dir") {
      match(step.dir);
    } else if (fileDialog && t.key == "name") {
      match(step.name);
    } else {
      // Reached both for unknown keys and for known ones that belong to another verb, such as
      // text= on a dialog.
      return verb + " does not take " + t.key + "=";
    }
  }
  // Step::check starts out as kText, so the field alone cannot show whether a check was given.
  // Without the flag "expect 5" would pass as a text check with no text.
  if (step.kind == StepKind::kExpect && !haveCheck) return "expect needs something to check";
  const bool answered = step.kind == StepKind::kMessage || step.kind == StepKind::kOpen || step.kind == StepKind::kSave;
  if (answered && !haveAnswer) return verb + " needs an answer after ->";
  return "";
}

}  // namespace

// Compares bytes, so case counts: "Find" is not found in "find". With `contains` set, an empty
// text matches whatever is shown.
bool TextMatch::Matches(std::string_view shownUtf8) const {
  return contains ? shownUtf8.find(text) != std::string_view::npos : shownUtf8 == text;
}

// Fields come out in a fixed order, whatever order the script used, and options left unset are
// omitted. Parsing "dialog 109   caption="Find"   # the search" and describing it gives dialog 109
// caption="Find".
std::string Step::Describe() const {
  std::string out;
  const auto add = [&](const char* field, const std::optional<TextMatch>& m) {
    if (m) out += std::string(" ") + field + (m->contains ? "~=" : "=") + Quote(m->text);
  };
  const auto where = [&] {
    if (in) out += " in=" + std::to_string(*in);
    // 1 is the default, so after=1 is left out even if the script spelled it out.
    if (after > 1) out += " after=" + std::to_string(after);
  };
  switch (kind) {
    case StepKind::kMessage:
      out = "message";
      add("caption", caption);
      add("text", text);
      if (icon) out += " icon=" + *icon;
      if (buttons) out += " buttons=" + *buttons;
      if (defaultButton) out += " default=" + *defaultButton;
      out += " -> " + answer;
      break;
    case StepKind::kDialog:
      out = "dialog " + std::to_string(id);
      add("caption", caption);
      break;
    case StepKind::kClick: out = "click " + std::to_string(id); where(); break;
    case StepKind::kSelect: out = "select " + std::to_string(id) + " " + std::to_string(index); where(); break;
    case StepKind::kDoubleClick: out = "dblclick " + std::to_string(id) + " " + std::to_string(index); where(); break;
    case StepKind::kClose: out = "close"; where(); break;
    case StepKind::kKey: out = "key " + key; where(); break;
    case StepKind::kExpect:
      out = "expect " + std::to_string(id);
      switch (check) {
        case Check::kText: add("text", text); break;
        case Check::kEnabled: out += " enabled"; break;
        case Check::kDisabled: out += " disabled"; break;
        case Check::kVisible: out += " visible"; break;
        case Check::kHidden: out += " hidden"; break;
        case Check::kCount: out += " count=" + std::to_string(value); break;
        case Check::kSelected: out += " selected=" + std::to_string(value); break;
      }
      // Written here and not through where(), since expect takes in= but not after=.
      if (in) out += " in=" + std::to_string(*in);
      break;
    case StepKind::kOpen:
    case StepKind::kSave:
      out = kind == StepKind::kOpen ? "open" : "save";
      add("title", title);
      add("filter", filter);
      add("dir", dir);
      add("name", name);
      // Paths are quoted because the parser takes only a quoted string as a path; cancel has to
      // stay bare to keep its meaning.
      out += " -> " + (cancel ? std::string("cancel") : Quote(answer));
      break;
  }
  return out;
}

UiScriptResult ParseUiScript(std::string_view text, std::string_view fileName) {
  UiScriptResult result;
  // Clears the script along with setting the error, so a result never carries both. Line numbers
  // count from 1, and 0 stands for the text as a whole.
  const auto fail = [&](int line, const std::string& message) {
    result.error = std::string(fileName) + ":" + std::to_string(line) + ": " + message;
    result.script.reset();
    return result;
  };
  if (text.size() > kMaxScriptBytes) return fail(0, "the script is larger than 4 MiB");
  UiScript script;
  int lineNumber = 0;
  bool stepsBegun = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without '\n' ends at the end of the text. `at` then becomes size + 1, which ends
    // the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    // Lets files with CR LF line ends parse like those with LF. It comes before the length check,
    // so the CR does not count towards the limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) return fail(lineNumber, "the line is longer than 65536 bytes");
    if (line.find('\0') != std::string_view::npos) return fail(lineNumber, "the line holds a NUL byte");
    std::vector<Token> tokens;
    if (std::string e = Tokenize(line, tokens); !e.empty()) return fail(lineNumber, e);
    // Blank lines and lines with only a comment give no tokens. They still count in lineNumber, so
    // errors point at the right line.
    if (tokens.empty()) continue;
    const Token& first = tokens[0];
    // Tokens with a key or quotes cannot name a step: caption="x" at the start of a line is
    // refused here, before ParseStep reads the verb.
    if (!first.key.empty() || first.quoted) return fail(lineNumber, "a line begins with a step's name");
    if (first.value == "screen") {
      // Settings may come in either order, but the first step closes them.
      if (stepsBegun) return fail(lineNumber, "screen comes before the first step");
      if (tokens.size() != 3 || !ParseInt(tokens[1].value, 320, 16384, script.screenWidth) ||
          !ParseInt(tokens[2].value, 200, 16384, script.screenHeight)) {
        return fail(lineNumber, "screen needs a width and a height in pixels");
      }
      continue;
    }
    if (first.value == "transcript") {
      if (stepsBegun) return fail(lineNumber, "transcript comes before the first step");
      if (tokens.size() != 2 || !tokens[1].quoted || tokens[1].value.empty()) {
        return fail(lineNumber, "transcript needs a \"file name\"");
      }
      script.transcript = tokens[1].value;
      continue;
    }
    // Checked before the step is added, so exactly kMaxSteps steps are accepted and the next one
    // fails.
    if (script.steps.size() >= kMaxSteps) return fail(lineNumber, "more than 100000 steps");
    Step step;
    step.line = lineNumber;
    if (std::string e = ParseStep(tokens, step); !e.empty()) return fail(lineNumber, e);
    stepsBegun = true;
    script.steps.push_back(std::move(step));
  }
  // The script is handed over only after the last line has parsed, so callers never get the steps
  // before a bad line.
  result.script = std::move(script);
  return result;
}

UiScriptResult ReadUiScript(const std::string& hostPath) {
  const host::SettingsText read = host::ReadSettingsFile(hostPath, kMaxScriptBytes);
  // A read failure has no line, so the reader's error is passed on as it is.
  if (!read.text) return {std::nullopt, read.error};
  return ParseUiScript(*read.text, hostPath);
}

}  // namespace platform::display
