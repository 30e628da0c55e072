/*
 * Builds update executables byte by byte, runs them through the payload reader and unpacker on a
 * test machine, and checks the staged files, the message boxes and whether a section is reported
 * intact. PayloadWriter lays out runtime bytes, header, sections and trailer in the order the
 * reader takes them, without using the reader's code, so a change of layout must be made in both.
 * PayloadMachine stores the result as UPDATE.EXE and unpacks it in the driver's order: support
 * files, 32-bit services, other files. MessageLog replaces the display for its lifetime, so it
 * must exist before the unpacking whose messages are checked.
 */
#include "shell/payload_container.h"

#include <gtest/gtest.h>

#include <functional>

#include "fs/file_ops.h"
#include "fs/thirty_two_bit_services.h"
#include "inflate/decompress_dispatch.h"
#include "platform/dosfs/short_name.h"
#include "platform/kernel/file_io.h"
#include "platform/user/display_backend.h"
#include "platform/user/message_box.h"
#include "shell/paths/staging_dir.h"
#include "tests/support/test_machine.h"
#include "tools/encoder/compress.h"

namespace shell {
namespace {

namespace kernel = platform::kernel;
using platform::host::SystemKind;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A payload written field by field, as the packer writes it.
class PayloadWriter {
 public:
  PayloadWriter& U32(std::uint32_t v) {
    // Low byte first, whatever the host's own byte order: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  PayloadWriter& Counted(std::string_view text, std::uint8_t topBit = 0) {
    // The count has to fit its byte: at most 255 characters, or 127 when topBit is 0x80, since a
    // longer text would run into the marked bit.
    bytes_.push_back(static_cast<std::uint8_t>(text.size() | topBit));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  PayloadWriter& Header(std::string_view language, std::string_view update) {
    // The second text is written with count byte 0x81, which the reader must take as a length of
    // 1. Read as 129, it would swallow the names that follow. The two empty strings are the splash
    // picture and the readme text, which keep their places as single zero bytes.
    return U32(0x12345678).Counted("vendor").Counted("x", 0x80).Counted(language).Counted("").Counted("").Counted(update);
  }
  PayloadWriter& Count(std::uint8_t n) {
    bytes_.push_back(n);
    return *this;
  }
  // An entry with the encoder's stream of `content`, or with `raw` stream bytes as they are.
  PayloadWriter& Entry(std::string_view name, std::string_view content) {
    return RawEntry(name, tools::encoder::Compress(Bytes(content)));
  }
  PayloadWriter& RawEntry(std::string_view name, std::vector<std::uint8_t> stream) {
    // The length field holds the size of the stream as stored, not of the unpacked content,
    // because the unpacker adds it to the stream's start to find the next entry. It is true here
    // by construction; a test that needs a false length writes the fields itself.
    Counted(name).U32(static_cast<std::uint32_t>(stream.size()));
    bytes_.insert(bytes_.end(), stream.begin(), stream.end());
    return *this;
  }
  std::string Finish(std::uint32_t payloadOffset) {
    // The trailer must be the last 12 bytes of the file, so nothing may be added after this call.
    // It goes into the writer's own buffer, and a second call would append a second trailer.
    bytes_.insert(bytes_.end(), {'T', 'D', 'P', 'U', 'N', 'R', 'A', 'Q'});
    U32(payloadOffset);
    return {bytes_.begin(), bytes_.end()};
  }

 private:
  std::vector<std::uint8_t> bytes_ = Bytes("MZ-runtime");  // the payload starts at offset 10
};

// A machine with the engine started and a staging directory; message boxes are recorded.
class PayloadMachine : public tests::TestMachine {
 public:
  explicit PayloadMachine(SystemKind kind = SystemKind::kWinNt) : TestMachine(kind) {
    // The engine has to be started before any stream is decoded; the start flags are the ones the
    // driver passes.
    inflate::DecompressRequest start;
    start.opCode = inflate::kDecompressStart;
    start.startFlags = 2;
    EXPECT_EQ(inflate::DecompressDispatch(&start), 0);
    EXPECT_TRUE(CreateStagingDir());
    // Replaces the first eight characters of the staging path, the length of C:\TEMP\, with the
    // TEMP/ form in which the machine's own file helpers name the same folder.
    staging_ = "TEMP/" + StagingDir().substr(8) + "/";
  }
  ~PayloadMachine() {
    // Undone in the driver's order: the staging directory goes first, then the engine is cleaned
    // up.
    RemoveStagingDir();
    inflate::DecompressRequest cleanUp;
    cleanUp.opCode = inflate::kDecompressCleanUp;
    inflate::DecompressDispatch(&cleanUp);
  }
  std::string Staged(std::string_view name) const { return Read(staging_ + std::string(name)); }
  bool IsStaged(std::string_view name) const { return Exists(staging_ + std::string(name)); }

  // Runs the driver's reading of the payload: the header and support files through a 16-bit
  // handle, then the other files through the file layer from the remembered position.
  std::optional<PayloadHeader> Unpack(const std::string& exe, bool* supportIntact = nullptr, bool* otherIntact = nullptr) {
    Write("UPDATE.EXE", exe);
    const kernel::HFILE file = kernel::_lopen("C:\\UPDATE.EXE", kernel::OF_READ);
    EXPECT_NE(file, kernel::HFILE_ERROR);
    const auto at = ReadPayloadOffset(file);
    // Without a trailer the two result flags are left as the caller set them.
    if (!at) {
      kernel::_lclose(file);
      return std::nullopt;
    }
    kernel::_llseek(file, static_cast<std::int32_t>(*at), 0);
    auto header = ReadPayloadHeader(file);
    EXPECT_TRUE(header);
    const bool support = UnpackSupportFiles(file);
    if (supportIntact) *supportIntact = support;
    // The other-files section has no offset of its own in the payload. It begins where the support
    // files ended, so the position must be taken before the handle is closed, and it counts only
    // if that section was intact.
    const std::int32_t otherFiles = kernel::_llseek(file, 0, 1);
    kernel::_lclose(file);
    // The services are given the staging directory, where the companion library has just been
    // unpacked, so this cannot move ahead of the support files.
    fs::SetUp32BitServices(StagingDir());
    const fs::FileRef exeRef = fs::FileOpen("C:\\UPDATE.EXE", 0);
    fs::FileSeek(exeRef, otherFiles, 0);
    // After a damaged support section the remembered position means nothing, so the other files
    // are not tried and count as not intact.
    const bool other = support && UnpackOtherFiles(exeRef);
    if (otherIntact) *otherIntact = other;
    fs::FileClose(exeRef);
    fs::Release32BitServices();
    return header;
  }

 private:
  std::string staging_;
};

// A display that records every message box, in order, and answers OK.
class MessageLog {
 public:
  MessageLog() {
    auto display = std::make_unique<Recorder>();
    // The display backend owns the recorder once it is installed; this pointer only reads its list
    // and is good until the destructor puts the previous display back.
    recorder_ = display.get();
    previous_ = platform::user::InstallDisplay(std::move(display));
  }
  ~MessageLog() { platform::user::InstallDisplay(std::move(previous_)); }
  const std::vector<std::string>& Shown() const { return recorder_->shown; }

 private:
  struct Recorder final : platform::user::DisplayBackend {
    std::string_view Name() const override { return "recorder"; }
    int ShowMessageBox(const platform::user::MessageBoxRequest& request) override {
      // Caption and text are joined into one string, so a single comparison also shows which
      // section's access reported the failure.
      shown.push_back(std::string(request.caption) + ": " + std::string(request.text));
      return platform::user::IDOK;
    }
    platform::user::FileDialogAnswer ShowFileDialog(const platform::user::FileDialogRequest&) override { return {}; }
    void WaitForInput(platform::user::HWND) override {}
    std::vector<std::string> shown;
  };
  Recorder* recorder_ = nullptr;
  std::unique_ptr<platform::user::DisplayBackend> previous_;
};

TEST(Payload, TheTypicalPayloadUnpacksBothSections) {
  PayloadMachine machine;
  MessageLog messages;
  // The large file's 100,000 bytes exceed both a 16-bit count and the 65,536-byte work area, so
  // its content cannot pass through in one piece.
  const std::string exe = PayloadWriter()
                              .Header("english.ulg", "My Editor Update.upd")
                              .Count(1).Entry("UQARN32.DLL", "companion")
                              .Count(2).Entry("english.ulg", "language").Entry("My Editor Update.upd", std::string(100000, 'u'))
                              .Finish(10);
  const auto header = machine.Unpack(exe);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->languageLibrary, "english.ulg");
  EXPECT_EQ(header->splashPicture, "");
  EXPECT_EQ(header->readmeText, "");
  EXPECT_EQ(header->updateFile, "My Editor Update.upd");
  EXPECT_EQ(machine.Staged("UQARN32.DLL"), "companion");
  EXPECT_EQ(machine.Staged("english.ulg"), "language");
  EXPECT_EQ(machine.Staged("My Editor Update.upd"), std::string(100000, 'u'));  // a long name on NT
  EXPECT_TRUE(messages.Shown().empty());
}

TEST(Payload, EveryEntryIsPassedOverExactlyWhateverBecomesOfIt) {
  PayloadMachine machine;
  MessageLog messages;
  const std::vector<std::uint8_t> damaged(16, 0xFF);  // a final block of the type the format refuses
  // A folder already holds this name, so creating the file fails and the entry is skipped without
  // a message.
  std::filesystem::create_directories(machine.Host("TEMP/" + StagingDir().substr(8) + "/FOLDER.TXT"));
  const std::string exe = PayloadWriter()
                              .Header("english.ulg", "u.upd")
                              .Count(0)  // no support files: the other files follow at once
                              .Count(9)
                              .Entry("first.txt", "one")
                              .RawEntry("broken.txt", damaged)     // reported once, next entry follows
                              .RawEntry("empty.txt", {})           // a stream of length 0 fails in the engine
                              .Entry("FOLDER.TXT", "cannot be created over a folder")
                              .Entry("..\\escape.txt", "refused: not a bare name")
                              .Entry("C:evil.txt", "refused too")
                              .Entry("bell\a.txt", "refused: a control character")
                              .Entry("twice.txt", "first")
                              .Entry("twice.txt", "second")        // the second overwrites the first
                              .Finish(10);
  bool other = false;
  ASSERT_TRUE(machine.Unpack(exe, nullptr, &other));
  // Failed and skipped entries do not make a section damaged: each stream's length is still good,
  // so the next entry can be found.
  EXPECT_TRUE(other);
  EXPECT_EQ(machine.Staged("first.txt"), "one");
  EXPECT_EQ(machine.Staged("twice.txt"), "second");
  EXPECT_FALSE(machine.Exists("escape.txt"));
  // One level above the staging directory is TEMP, where ..\escape.txt would land if the name were
  // joined as it stands.
  EXPECT_FALSE(machine.Exists("TEMP/escape.txt"));
  EXPECT_FALSE(machine.IsStaged("C:evil.txt"));
  EXPECT_FALSE(machine.IsStaged("bell\a.txt"));
  EXPECT_FALSE(machine.IsStaged("broken.txt"));  // the partial file is never used
  const std::string caption = "Updater QARN: UnpackOtherFiles(): Error decompressing file " + StagingDir();
  // Exactly two messages, in entry order: streams that fail are reported, while names that are
  // refused or cannot be created are passed over silently.
  EXPECT_EQ(messages.Shown(), (std::vector<std::string>{caption + "\\broken.txt", caption + "\\empty.txt"}));
}

TEST(Payload, SupportFilesUseSixteenBitNamesAndTheirOwnCaption) {
  PayloadMachine machine(SystemKind::kWin31);
  MessageLog messages;
  const std::string exe = PayloadWriter()
                              .Header("E.ULG", "U.UPD")
                              .Count(2).RawEntry("BAD.DLL", {0x00, 0x01}).Entry("UQARN32.DLL", "companion")
                              .Count(1).Entry("E.ULG", "language")
                              .Finish(10);
  ASSERT_TRUE(machine.Unpack(exe));
  EXPECT_EQ(machine.Staged("UQARN32.DLL"), "companion");
  EXPECT_FALSE(machine.IsStaged("BAD.DLL"));  // a partial library is never loaded
  // The failed BAD.DLL leaves the support section intact, so the other files are still unpacked
  // after it.
  EXPECT_EQ(machine.Staged("E.ULG"), "language");
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0], "Updater QARN: UnpackSupportFiles(): Error decompressing file " + StagingDir() + "\\BAD.DLL");
}

TEST(Payload, TheTrailerIsComparedExactly) {
  const std::uint8_t trailer[12] = {'T', 'D', 'P', 'U', 'N', 'R', 'A', 'Q', 0x34, 0x12, 0, 0};
  const std::uint8_t other[12] = {'T', 'D', 'P', 'U', 'N', 'R', 'A', 'X', 0x34, 0x12, 0, 0};
  // The two four-letter halves are exchanged, so the right letters in the wrong order must be
  // refused too.
  const std::uint8_t swapped[12] = {'N', 'R', 'A', 'Q', 'T', 'D', 'P', 'U', 0x34, 0x12, 0, 0};
  EXPECT_EQ(ReadPayloadTrailer(trailer), 0x1234u);
  EXPECT_FALSE(ReadPayloadTrailer(other));
  EXPECT_FALSE(ReadPayloadTrailer(swapped));
  // All eight code bytes match here, but only three of the offset's four remain.
  EXPECT_FALSE(ReadPayloadTrailer(base::Bytes(trailer, 11)));  // cut short
}

TEST(Payload, LengthsPastThePayloadAreDamageNotReads) {
  PayloadMachine machine;
  MessageLog messages;
  PayloadWriter writer;
  writer.Header("e.ulg", "u.upd").Count(1).Entry("UQARN32.DLL", "ok").Count(2).Entry("a.txt", "a");
  // The last entry claims 1 MiB of stream where only a few bytes remain before the trailer.
  writer.Counted("b.txt").U32(1 << 20).Counted("xyz");
  // Starts as true so that the false below can only come from the unpacking.
  bool other = true;
  ASSERT_TRUE(machine.Unpack(writer.Finish(10), nullptr, &other));
  EXPECT_FALSE(other);
  EXPECT_EQ(machine.Staged("a.txt"), "a");
  EXPECT_FALSE(machine.IsStaged("b.txt"));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].find("Error decompressing file"), std::string::npos);
}

TEST(Payload, AHeaderCutShortIsNotRead) {
  PayloadMachine machine;
  // The header reader does not know where the trailer begins. After "x" it takes the trailer's
  // "T", 0x54, as the second text's count of 84, finds only 11 bytes left in the file and fails.
  const std::string exe = PayloadWriter().U32(0).Counted("x").Finish(10);
  machine.Write("UPDATE.EXE", exe);
  const kernel::HFILE file = kernel::_lopen("C:\\UPDATE.EXE", kernel::OF_READ);
  kernel::_llseek(file, 10, 0);
  EXPECT_FALSE(ReadPayloadHeader(file));
  kernel::_lclose(file);
}

}  // namespace
}  // namespace shell
