// An update file's report in words; see update_report.h. Each setting is told as the update
// procedure acts on it (keeping the old file, naming the new one, its times, finding the target).
#include "tools/cli/update_report.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace tools::cli {

namespace {

using nlohmann::json;

// Turns the JSON report of an update file into indented English text. DescribeUpdateFile builds
// one string from top to bottom: a headline, the settings if the report has them, the old
// versions, the new files, the patch stream's blocks and the contents tables. The small functions
// before it each put one setting or number into words and keep no state. Fields are looked up on
// const JSON, where a missing key is not checked, so the report must hold each field that is read
// without a `contains` test.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "EDIT.old" for "EDIT.EXE": the name a kept old copy takes (its extension replaced).
std::string OldCopyName(const std::string& name) {
  // Only the last extension is replaced, and a name without one gains it: "a.b.EXE" gives
  // "a.b.old", "EDIT" gives "EDIT.old".
  return std::filesystem::path(name).replace_extension(".old").string();
}

// Built forwards into a new string rather than by inserting commas in place: GCC 12 warns falsely of
// overlapping copies (-Wrestrict) in an optimised build of `std::string::insert`.
std::string Thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three. For 1234567 that is at i = 1
    // (six left) and i = 4 (three left), giving 1,234,567; the test i > 0 keeps 123456 from
    // starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// `recorded` matters for source 2 only; the other sources take their time from elsewhere and
// ignore it.
std::string TimeSource(int source, std::uint64_t recorded) {
  switch (source) {
    case 0: return "when it is written";
    case 1: return "the update file's";
    case 2: return "as recorded when the update was made (" + FileTimeText(recorded) + ")";
    case 3: return "the target's";
    default: return "source " + std::to_string(source) + ", which the update does not know";
  }
}

// `fileName` is the name the update records for its new file, `outputName` the one in the
// settings. Naming 2 uses the first and naming 3 the second, while naming 0 merely proposes the
// second, if it is not empty.
std::string NewFileGoes(const json& s, const std::string& fileName) {
  const std::string outputName = s["outputName"];
  switch (s["outputNaming"].get<int>()) {
    case 0: return "where the user says, in a save dialog" + (outputName.empty() ? "" : " proposing " + Quoted(outputName));
    case 1: return "the target's own path: it replaces the target";
    case 2: return "the target's folder, named " + fileName;
    case 3: return "the target's folder, named " + outputName;
    default: return outputName + " in the current folder (naming " + std::to_string(s["outputNaming"].get<int>()) + ")";
  }
}

// The fate depends on two settings: `outputNaming` decides what keeping means, then `keepOldFile`
// decides whether that happens. With naming 2 and a new file EDIT20.EXE, keepOldFile 0 tells of a
// copy EDIT20.old, 1 says only that the old file is deleted, and 2 tells both outcomes of the
// question.
std::string OldFileFate(const json& s, const std::string& fileName) {
  const int naming = s["outputNaming"];
  const std::string outputName = s["outputName"];
  std::string keep;
  if (naming == 0) keep = "it stays as it is (nothing is renamed when the user picks the path)";
  else if (naming == 1) keep = "it is kept as its name with .old for its extension (EDIT.EXE becomes EDIT.old)";
  else keep = "it stays; a file that already has the new name is kept as " + OldCopyName(naming == 2 ? fileName : outputName);
  switch (s["keepOldFile"].get<int>()) {
    case 0: return keep;
    case 1: return "it is deleted";
    case 2: return "the user is asked whether to keep a copy; yes: " + keep + "; no: it is deleted";
    default: return "it stays as it is";
  }
}

// The dialog and the search are separate settings, so four sentences are possible. The search
// folder is mentioned only when a search is made.
std::string FindingTheTarget(const json& s) {
  const bool search = s["searchDisks"].get<int>() != 0;
  const std::string folder = s["searchFolder"];
  const std::string where = folder.empty() ? std::string("every fixed disk")
                                           : folder + " (every fixed disk when that folder does not exist)";
  if (s["useOpenDialog"].get<int>() != 0) {
    return "the user picks it in the standard open dialog" +
           (search ? ", which starts where a search of " + where + " found a candidate" : std::string());
  }
  return "the user picks it in the select-file dialog" +
         (search ? ", from the candidates a search of " + where + " finds" : std::string(", with no search"));
}

}  // namespace

std::string FileTimeText(std::uint64_t fileTime) {
  if (fileTime == 0) return "not set";
  // 11,644,473,600 seconds lie between 1601-01-01 and 1970-01-01.
  const auto seconds = static_cast<std::time_t>(fileTime / 10'000'000 - 11'644'473'600ull);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::string DescribeUpdateFile(const json& report, const std::string& name) {
  const json& header = report["header"];
  const json& news = report["newFiles"];
  // The headline and the settings speak of the first new file only; the list further down names
  // them all. An update without new files still gets a report.
  const std::string fileName = news.empty() ? std::string("(no new file)") : news[0]["fileName"].get<std::string>();
  std::string text = name + ": update file that makes " + fileName + " (" + Thousands(header["dfLength"]) +
                     " bytes, CRC-32 " + header["dfCheckSum"].get<std::string>() + ")\n";

  if (report.contains("settings")) {
    const json& s = report["settings"];
    // Without a new file the times are 0, which FileTimeText shows as "not set".
    const std::uint64_t created = news.empty() ? 0 : news[0]["creationTime"].get<std::uint64_t>();
    const std::uint64_t written = news.empty() ? 0 : news[0]["lastWriteTime"].get<std::uint64_t>();
    // Each label is padded with spaces to 17 characters, so that the texts line up in one column;
    // a new label needs the same width.
    const auto line = [&text](const char* what, const std::string& how) { text += "  " + std::string(what) + how + "\n"; };
    text += "\nWhat the update does:\n";
    line("The target:      ", FindingTheTarget(s));
    if (!s["promptText"].get<std::string>().empty()) line("Its prompt:      ", Quoted(s["promptText"]));
    line("The new file:    ", NewFileGoes(s, fileName));
    line("The old file:    ", OldFileFate(s, fileName));
    line("Creation time:   ", TimeSource(s["creationTimeSource"], created));
    line("Last-write time: ", TimeSource(s["writeTimeSource"], written));
    line("Update log:      ", s["writeLog"].get<int>() != 0 ? "written to uqarnlog.txt in the target's folder" : "none");
    line("Afterwards:      ", s["openFolder"].get<int>() != 0 ? "the new file's folder is opened" : "nothing more");
    std::string olds = s["oldVersionPaths"];
    // The paths are separated by CR LF, which would break the line: "A.EXE\r\nB.EXE" becomes
    // "A.EXE, B.EXE". The replacement holds no CR LF, so the search from the start comes to an
    // end.
    for (std::size_t at; (at = olds.find("\r\n")) != std::string::npos;) olds.replace(at, 2, ", ");
    line("Made from:       ", s["builtFrom"].get<std::string>() + (olds.empty() ? "" : " and " + olds) +
                                  " (the builder's names, not used by the runtime)");
  }

  text += "\nOld versions it updates (" + std::to_string(report["oldVersions"].size()) + "):\n";
  for (const json& r : report["oldVersions"]) {
    const std::string extension = r["extension"];  // with its dot, as the record holds it
    const std::string version = r["version"];
    text += "  " + std::to_string(r["versionNumber"].get<int>()) + ": " +
            (extension.empty() ? std::string("a file without extension") : "a " + extension + " file") + ", " +
            (version == "0.0.0.0" ? std::string("no file version") : "file version " + version) + ", CRC-32 " +
            r["fileChecksum"].get<std::string>() + " (of its first kilobyte " + r["headChecksum"].get<std::string>() +
            ")\n";
  }
  for (const json& r : news) {
    text += "New file " + std::to_string(r["newIndex"].get<int>()) + ": " + r["fileName"].get<std::string>() +
            ", created " + FileTimeText(r["creationTime"]) + ", last written " + FileTimeText(r["lastWriteTime"]) + "\n";
  }

  const json& blocks = report["blocks"];
  // The second element of `patchStream` is used as the stream's length in bytes.
  text += "\nPatch stream: " + Thousands(header["patchStream"][1]) + " bytes in " + std::to_string(blocks.size()) +
          (blocks.size() == 1 ? " block" : " blocks") + "\n";
  for (const json& b : blocks) {
    text += "  at " + Thousands(b["offset"]) + ": " + b["kind"].get<std::string>() + " block";
    // Blocks differ in the fields they carry, so each part is added only if present. A `type` must
    // come with an `id`, which is read without a test. An error ends the line but not the list, so
    // later blocks are still told.
    if (b.contains("oldMask")) text += " for the old contents " + b["oldMask"].get<std::string>();
    if (b.contains("type")) text += " for resource " + b["type"].get<std::string>() + " " + std::to_string(b["id"].get<int>());
    if (b.contains("length")) text += ", " + Thousands(b["length"]) + " bytes";
    if (b.contains("error")) text += ": " + b["error"].get<std::string>();
    text += "\n";
  }
  // Old and new contents have the same layout, so one loop prints both, each key paired with its
  // title.
  for (const auto& [key, title] : {std::pair{"oldForks", "Old contents"}, std::pair{"newForks", "New contents"}}) {
    text += std::string(title) + ":\n";
    for (const json& group : report[key]) {
      // A group with an error has its message printed in place of its entries, and the groups
      // after it still follow.
      if (group.contains("error")) {
        text += "  " + group["error"].get<std::string>() + "\n";
        continue;
      }
      for (const json& e : group["entries"]) {
        text += "  " + group["type"].get<std::string>() + " " + std::to_string(e["id"].get<int>()) + ": ";
        // An entry with a `size` must also have `offset` and `flags`; one without it must have a
        // `versionMask`, which is shown instead. Both kinds need an `id` and a `checksum`.
        if (e.contains("size")) {
          text += Thousands(e["size"]) + " bytes at " + Thousands(e["offset"]) + ", flags " + e["flags"].get<std::string>();
        } else {
          text += "the old versions " + e["versionMask"].get<std::string>();
        }
        text += ", CRC-32 " + e["checksum"].get<std::string>() + "\n";
      }
    }
  }
  return text;
}

}  // namespace tools::cli
