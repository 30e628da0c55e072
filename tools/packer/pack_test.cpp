// Packing against what the runtime will do with each piece: the built runtime and English library
// pack; a runtime, language library, splash picture or readme that would break a run is refused
// with the reason; a UTF-8 readme goes in as the Windows-1252 text that the viewer shows.
#include "tools/packer/pack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/test_files.h"
#include "tools/packer/piece_checks.h"
#include "tools/rc/compiler.h"
#include "tests/support/bmp_test_writer.h"

namespace tools::packer {
namespace {

using tests::ReadBytes;
using tests::TestFolder;
using tests::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// Runs the packer on a real runtime and language library and checks what it refuses, converts or
// warns about. The fixture prepares a set of inputs that packs, and each test swaps in the piece
// it is about, so that a refusal can be traced to that piece. Results are judged by the error
// text, by the decoded payload or by the warnings the fixture collects. The runtime and library
// have to be built before these tests run.
const std::filesystem::path kRuntime = UQARN_BINARY_DIR "/bin/uqarn";
const std::filesystem::path kEnglish = UQARN_BINARY_DIR "/lang/english.ulg";
const std::filesystem::path kEnglishScript = UQARN_SOURCE_DIR "/lang/english.rc";

Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// The English library, compiled from its script with edits: each first text replaced by the second.
Bytes EnglishWith(std::initializer_list<std::pair<std::string_view, std::string_view>> edits) {
  // Edits run one after another on the same text, and each replaces only the first match. A text
  // that is not found fails the test, so a changed script cannot quietly turn a case into an
  // unedited library.
  std::ifstream in(kEnglishScript);
  std::stringstream script;
  script << in.rdbuf();
  std::string text = script.str();
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  auto module = rc::CompileScriptText(text, "edited.rc", kEnglishScript.parent_path());
  EXPECT_TRUE(module) << module.error();
  return module ? *module : Bytes{};
}

class PackChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TestFolder(std::string("pack_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // PackUpdate looks only at the first eight bytes of an update file, so this short text is
    // enough to pack.
    WriteBytes(dir_ / "editor.upd", Text("TDPUNRAQ an update file's first bytes"));
    inputs_.runtime = kRuntime;
    inputs_.language = kEnglish;
    inputs_.update = dir_ / "editor.upd";
  }
  std::filesystem::path Put(const std::string& name, const Bytes& bytes) {
    WriteBytes(dir_ / name, bytes);
    return dir_ / name;
  }
  std::variant<Bytes, std::string> Pack(const PackInputs& inputs) {
    // Passes no progress callback. Warnings pile up over several calls, so a test that packs in a
    // loop has to clear them itself.
    return PackUpdate(inputs, {}, [this](const std::string& text) { warnings_.push_back(text); });
  }
  // What the payload holds for one other file of a packed executable.
  Bytes Unpacked(const Bytes& executable, const std::string& name) {
    // Searches only otherFiles, so the companion library would not be found here. Both std::get
    // calls throw if the executable cannot be read or the entry cannot be decoded.
    const auto read = ReadUpdateExecutable(executable);
    for (const PayloadEntry& entry : std::get<UpdateExecutable>(read).payload.otherFiles) {
      if (entry.name == name) return std::get<Bytes>(DecodeEntry(entry));
    }
    ADD_FAILURE() << name << " is not in the payload";
    return {};
  }

  std::filesystem::path dir_;
  PackInputs inputs_;
  std::vector<std::string> warnings_;
};

TEST_F(PackChecks, RefusesPiecesThatWouldBreakARun) {
  // The untouched inputs must pack first, otherwise the refusals below would prove nothing. The
  // result is also saved, to serve as the runtime that already carries a payload.
  const auto packed = Pack(inputs_);
  ASSERT_TRUE(std::holds_alternative<Bytes>(packed)) << std::get<std::string>(packed);
  Put("update.exe", std::get<Bytes>(packed));

  Bytes elf = Text("\x7F" "ELF\x02\x01\x01");
  // 64 bytes is the size of a 64-bit ELF header, and the bytes above mark the file as 64-bit and
  // little-endian.
  elf.resize(64, 0);
  elf[16] = 2;  // an executable, but not ours
  tests::BmpWriter topDown;
  // In a bitmap, a negative height means that the rows are stored from the top down.
  topDown.height = -2;
  tests::BmpWriter bitFields;
  bitFields.bitCount = 16;
  tests::BmpWriter cut;
  cut.fileSize = 74;  // four bytes more than there are
  tests::BmpWriter shortRows;
  shortRows.height = 4;  // four rows of 8 bytes announced, two given
  Bytes bitFieldsBytes = bitFields.Bytes();
  // The file header takes 14 bytes, and the compression field is 16 bytes into the info header
  // after it, so its low byte is at 30.
  bitFieldsBytes[14 + 16] = 3;  // compression BI_BITFIELDS

  struct Case {
    const char* what;
    enum { kRuntime, kLanguage, kSplash, kReadme } piece;
    Bytes bytes;
    const char* message;
  };
  using P = Case;
  // Each message is a fragment that the error must contain. The binary readme passes its length,
  // 9, because it holds zero bytes at which a plain literal would end. In the Cyrillic case the
  // bytes D0 96 decode to U+0416 on the third line. The long readme, at 65,535 bytes, is one over
  // the limit.
  const Case cases[] = {
      {"a text as runtime", P::kRuntime, Text("#!/bin/sh\n"), "not an executable program"},
      {"another program", P::kRuntime, elf, "without the runtime's own resources"},
      {"a packed runtime", P::kRuntime, ReadBytes(dir_ / "update.exe"), "already an update executable"},
      {"a missing string", P::kLanguage, EnglishWith({{"    9,  \"Patching File:  %s\"\n", ""}}),
       "without string 9 (the progress window's line while the file is rebuilt), which the runtime shows"},
      {"two missing dialogs", P::kLanguage,
       EnglishWith({{"#define IDD_README         12029", "#define IDD_README 3000"}, {"IDD_FIND DIALOG", "3001 DIALOG"}}),
       "without dialog 109 (the search window) and dialog 12029 (the readme viewer), which"},
      {"a control the window system cannot make", P::kLanguage,
       EnglishWith({{"    DEFPUSHBUTTON   \"Cancel\", IDCANCEL, 120",
                     "    CONTROL \"\", 1, \"msctls_progress32\", 0, 38, 30, 129, 8\n"
                     "    DEFPUSHBUTTON   \"Cancel\", IDCANCEL, 120"}}),
       "dialog 109 (the search window) holds a control of class \"msctls_progress32\", which the runtime cannot make"},
      {"a GIF as splash", P::kSplash, Text("GIF89a"), "does not begin with \"BM\""},
      {"a cut splash", P::kSplash, cut.Bytes(), "cut short: its header says 74 bytes, the file has 70"},
      {"a top-down splash", P::kSplash, topDown.Bytes(), "top-down picture has a negative height"},
      {"a bit-field splash", P::kSplash, bitFieldsBytes, "16 bits per pixel, compression 3, which the runtime does not draw"},
      {"rows missing", P::kSplash, shortRows.Bytes(), "pixel rows end after 2 of its 4"},
      {"a binary readme", P::kReadme, Text(std::string_view("ok\nPK\x03\x04\0\0", 9)), "line 2: byte 0x03 is no character"},
      {"a UTF-16 readme", P::kReadme, Text("\xFF\xFEh\0i\0"), "UTF-16 text"},
      {"a Cyrillic readme", P::kReadme, Text("Hello\nGr\xC3\xBC\xC3\x9F" "e\n\xD0\x96\n"),
       "line 3: character U+0416 cannot be stored in 8-bit Windows-1252 text"},
      {"a broken UTF-8 readme", P::kReadme, Text("Gr\xC3\xBC\xC3\x9F" "e\nGr\xFC\xDF" "e\n"), "line 2: not well-formed UTF-8"},
      {"a long readme", P::kReadme, Bytes(65535, 'a'), "65535 bytes as Windows-1252, more than the 65534"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so only one piece differs from the set that packs.
    PackInputs inputs = inputs_;
    // Except for the runtime, the file name also has to be acceptable as a payload name, because
    // PackUpdate checks names before contents.
    const std::filesystem::path path = Put(std::string("piece ") + c.what, c.bytes);
    switch (c.piece) {
      case Case::kRuntime: inputs.runtime = path; break;
      case Case::kLanguage: inputs.language = path; break;
      case Case::kSplash: inputs.splash = path; break;
      case Case::kReadme: inputs.readme = path; break;
    }
    const auto result = Pack(inputs);
    if (!std::holds_alternative<std::string>(result)) {
      ADD_FAILURE() << c.what << ": packed";
      // Without this, the std::get below would throw and end the remaining cases.
      continue;
    }
    const std::string& error = std::get<std::string>(result);
    // rfind with position 0 matches only at the start, so this asks that the error begins with the
    // path of the bad piece.
    EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(PackChecks, ReadmeGoesInAsTheWindows1252TextTheViewerShows) {
  struct Case {
    const char* what;
    std::string_view file;
    std::string_view shown;
  };
  using namespace std::literals;
  // In the first case C3 BC becomes FC, C3 9F becomes DF and the euro sign E2 82 AC becomes 80. In
  // the second the three bytes of the mark disappear and the curly quotes become 93 and 94. Text
  // that is already Windows-1252 has to come through unchanged, including its tab, form feed and
  // final 1A.
  const Case cases[] = {
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\nzwei\n"sv, "Gr\xFC\xDF" "e \x80\r\nzwei\n"sv},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF\xE2\x80\x9Cja\xE2\x80\x9D"sv, "\x93ja\x94"sv},
      {"Windows-1252 already", "Gr\xFC\xDF" "e\n\tzwei\f\n\x1A"sv, "Gr\xFC\xDF" "e\n\tzwei\f\n\x1A"sv},
      {"empty", ""sv, ""sv},
  };
  for (const Case& c : cases) {
    const auto shown = ReadmeForRuntime(Text(c.file));
    ASSERT_TRUE(std::holds_alternative<Bytes>(shown)) << c.what << ": " << std::get<std::string>(shown);
    EXPECT_EQ(std::get<Bytes>(shown), Text(c.shown)) << c.what;
  }

  // Through the packer: the payload holds the converted text.
  PackInputs inputs = inputs_;
  inputs.readme = Put("liesmich.txt", Text(cases[0].file));
  const auto packed = Pack(inputs);
  ASSERT_TRUE(std::holds_alternative<Bytes>(packed)) << std::get<std::string>(packed);
  // Decoding the stored entry shows that the converted text was packed, not the bytes of the file
  // on disk.
  EXPECT_EQ(Unpacked(std::get<Bytes>(packed), "liesmich.txt"), Text(cases[0].shown));
}

TEST_F(PackChecks, ASplashLargerThanASmallScreenIsPackedWithAWarning) {
  tests::BmpWriter picture;
  picture.bitCount = 1;
  // Two palette entries of four bytes each, as one bit per pixel needs.
  picture.table = Bytes(8, 0xFF);
  // 800 by 600 is the largest size without a warning here. The second picture exceeds only the
  // width, and the third exceeds only the height, by a single row.
  for (const auto& [width, height, warned] : {std::tuple{800, 600, false}, {1024, 600, true}, {640, 601, true}}) {
    picture.width = width;
    picture.height = height;
    // Bitmap rows are padded to four bytes: a width of 800 gives 831 / 32 = 25 words, so 100 bytes
    // a row and 60,000 for 600 rows.
    picture.bits = Bytes(static_cast<std::size_t>((width + 31) / 32 * 4 * height), 0);
    PackInputs inputs = inputs_;
    inputs.splash = Put("welcome.bmp", picture.Bytes());
    warnings_.clear();
    const auto packed = Pack(inputs);
    ASSERT_TRUE(std::holds_alternative<Bytes>(packed)) << std::get<std::string>(packed);
    if (!warned) {
      // The streamed text is evaluated only on failure, so warnings_[0] is not touched while the
      // list is empty.
      EXPECT_TRUE(warnings_.empty()) << warnings_[0];
      continue;
    }
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("welcome.bmp: the splash picture is " + std::to_string(width) + " by " +
                                std::to_string(height) + " pixels"),
              std::string::npos)
        << warnings_[0];
  }
}

}  // namespace
}  // namespace tools::packer
