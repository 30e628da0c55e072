/*
 * Checks the payload format by writing a payload behind a short runtime and reading it back, then
 * by spoiling single bytes and comparing the error message. The tests start from one sample
 * payload, and the byte offsets written into them follow from the lengths of its names, so a
 * change to the sample moves those offsets. The last test covers the length limit of the second
 * leading text.
 */
#include "tools/packer/payload_format.h"

#include <gtest/gtest.h>

#include <functional>

namespace tools::packer {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The splash picture and the second text stay empty and the last file has an empty stream, so zero
// lengths are covered too.
Payload Typical() {
  Payload p;
  p.languageLibrary = "english.ulg";
  p.updateFile = "editor.upd";
  p.supportFiles = {{"UQARN32.DLL", Bytes("stream-a")}};
  p.otherFiles = {{"english.ulg", Bytes("stream-b")}, {"editor.upd", Bytes("")}};
  return p;
}

TEST(PayloadFormat, WrittenPayloadsReadBack) {
  // Ten bytes, hence the offset 10 in the trailer and in payloadOffset below.
  const auto runtime = Bytes("MZ runtime");
  const auto written = AppendPayload(runtime, Typical());
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(written));
  const auto& file = std::get<std::vector<std::uint8_t>>(written);
  // The trailer: the two codes, then the offset of the payload, just past the runtime.
  const std::vector<std::uint8_t> trailer(file.end() - 12, file.end());
  EXPECT_EQ(trailer, (std::vector<std::uint8_t>{'T', 'D', 'P', 'U', 'N', 'R', 'A', 'Q', 10, 0, 0, 0}));
  // Leading fields: a zero word and two empty strings.
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 10, file.begin() + 16), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));

  const auto read = ReadUpdateExecutable(file);
  ASSERT_TRUE(std::holds_alternative<UpdateExecutable>(read)) << std::get<std::string>(read);
  const auto& exe = std::get<UpdateExecutable>(read);
  EXPECT_EQ(exe.payloadOffset, 10u);
  EXPECT_EQ(exe.payload.languageLibrary, "english.ulg");
  EXPECT_EQ(exe.payload.splashPicture, "");
  EXPECT_EQ(exe.payload.updateFile, "editor.upd");
  ASSERT_EQ(exe.payload.supportFiles.size(), 1u);
  EXPECT_EQ(exe.payload.supportFiles[0].stream, Bytes("stream-a"));
  ASSERT_EQ(exe.payload.otherFiles.size(), 2u);
  EXPECT_EQ(exe.payload.otherFiles[1].name, "editor.upd");
  EXPECT_TRUE(exe.payload.otherFiles[1].stream.empty());
}

TEST(PayloadFormat, DamageIsNamedNeverReadPast) {
  auto file = std::get<std::vector<std::uint8_t>>(AppendPayload(Bytes("MZ"), Typical()));
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
  };
  // The trailer is the last 12 bytes: eight letters, then the offset with its low byte first. So
  // size - 5 is the last letter and size - 1 the offset's highest byte. The last case keeps 'MZ',
  // the zero word and two empty strings, then the trailer.
  const Case cases[] = {
      {"no trailer", [](auto& f) { f[f.size() - 5] = 'X'; }, "no payload"},
      {"offset past the end", [](auto& f) { f[f.size() - 1] = 0x7F; }, "damaged payload: it should begin at byte"},
      {"a length past the end",
       [](auto& f) {
         // The support file's length: after 'MZ', the header (4 + 1 + 1 + 12 + 1 + 1 + 11) and the count and name.
         const std::size_t at = 2 + 4 + 1 + 1 + (1 + 11) + 1 + 1 + (1 + 10) + 1 + (1 + 11);
         // The sum above gives 46, so this is byte 49, the top of the length: 8 becomes
         // 0x40000008.
         f[at + 3] = 0x40;
       },
       "damaged payload: the support-files section runs past its end"},
      {"cut inside the header", [](auto& f) { f.erase(f.begin() + 8, f.end() - 12); }, "damaged payload: the header"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that damages do not add up.
    auto damaged = file;
    c.damage(damaged);
    const auto read = ReadUpdateExecutable(damaged);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.what;
    // rfind from position 0 tests for a prefix, as the messages may go on with numbers.
    EXPECT_EQ(std::get<std::string>(read).rfind(c.message, 0), 0u) << c.what << ": " << std::get<std::string>(read);
  }
}

TEST(PayloadFormat, TheSecondLeadingTextCountsSevenBits) {
  Payload p = Typical();
  p.secondText = std::string(127, 'x');
  auto file = std::get<std::vector<std::uint8_t>>(AppendPayload({}, p));
  // With no runtime the payload starts at 0: four zero bytes, the empty first text at 4, this
  // length at 5. Unless the top bit is dropped, every later field is read from the wrong place.
  file[5] = 0x80 | 127;  // the top bit set, as some builders leave it
  const auto read = ReadUpdateExecutable(file);
  ASSERT_TRUE(std::holds_alternative<UpdateExecutable>(read));
  EXPECT_EQ(std::get<UpdateExecutable>(read).payload.languageLibrary, "english.ulg");
  p.secondText = std::string(128, 'x');
  EXPECT_TRUE(std::holds_alternative<std::string>(AppendPayload({}, p)));
}

}  // namespace
}  // namespace tools::packer
