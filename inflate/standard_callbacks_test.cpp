// The standard callbacks and the engine's own fallback (no callback given) on real files of a
// simulated machine: 16-bit handles and FileRefs, two streams read back to back from one handle,
// and the failure status of a bad handle.
#include "inflate/standard_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/file_ops.h"
#include "inflate/decompress_dispatch.h"
#include "tests/support/test_stream_writer.h"
#include "platform/kernel/file_io.h"
#include "tests/support/test_machine.h"

namespace inflate {
namespace {

using platform::host::SystemKind;
using tests::StreamWriter;

class StandardCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DecompressRequest start;
    start.opCode = kDecompressStart;
    start.startFlags = 2;
    ASSERT_EQ(DecompressDispatch(&start), 0);
  }
  void TearDown() override { TheDecompressEngine().CleanUp(); }

  std::int16_t Decompress(ReadProc read, WriteProc write, std::int16_t src, std::int16_t dst, std::int32_t size) {
    DecompressRequest request;
    request.opCode = kDecompressStream;
    request.readProc = read;
    request.writeProc = write;
    request.packedSize = size;
    request.srcFile = src;
    request.dstFile = dst;
    const std::int16_t status = DecompressDispatch(&request);
    unpackedSize = request.unpackedSize;
    return status;
  }

  std::int32_t unpackedSize = 0;
};

std::string Text(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "payload file " + std::to_string(text.size()) + "\n";
  text.resize(size);
  return text;
}

std::vector<std::uint8_t> Stored(const std::string& text) {
  return StreamWriter().StoredBlock(true, std::vector<std::uint8_t>(text.begin(), text.end())).Units();
}

TEST_F(StandardCallbacksTest, TwoStreamsBackToBackThroughHandlesAndTheFallback) {
  tests::TestMachine machine(SystemKind::kWin31);
  const std::string first = Text(100000);
  const std::string second = Text(777);
  const auto a = Stored(first);
  const auto b = Stored(second);
  std::string file(a.begin(), a.end());
  file.append(b.begin(), b.end());
  machine.Write("IN.Q", file);

  // The handle pair for the first stream, no callbacks (the platform's huge read and write) for
  // the second: the first leaves the handle right after its last byte.
  const auto in = platform::kernel::_lopen("C:\\IN.Q", platform::kernel::OF_READ);
  const auto out1 = platform::kernel::_lcreat("C:\\ONE.TXT", 0);
  const auto out2 = platform::kernel::_lcreat("C:\\TWO.TXT", 0);
  ASSERT_GT(in, 0);
  EXPECT_EQ(Decompress(HandleReadProc, HandleWriteProc, in, out1, static_cast<std::int32_t>(a.size())), 0);
  EXPECT_EQ(unpackedSize, 100000);
  EXPECT_EQ(Decompress(nullptr, nullptr, in, out2, static_cast<std::int32_t>(b.size())), 0);
  platform::kernel::_lclose(in);
  platform::kernel::_lclose(out1);
  platform::kernel::_lclose(out2);
  EXPECT_EQ(machine.Read("ONE.TXT"), first);
  EXPECT_EQ(machine.Read("TWO.TXT"), second);
}

TEST_F(StandardCallbacksTest, FileRefPair) {
  for (const SystemKind kind : {SystemKind::kWin31, SystemKind::kWinNt}) {
    tests::TestMachine machine(kind);
    const std::string text = Text(70000);
    const auto stream = Stored(text);
    machine.Write("IN.Q", std::string(stream.begin(), stream.end()));
    const fs::FileRef in = fs::FileOpen("C:\\IN.Q", 0);
    const fs::FileRef out = fs::FileCreate("C:\\OUT.TXT", 0);
    ASSERT_NE(in, fs::kBadFileRef);
    ASSERT_NE(out, fs::kBadFileRef);
    EXPECT_EQ(Decompress(FileRefReadProc, FileRefWriteProc, fs::LowHandle(in), fs::LowHandle(out),
                         static_cast<std::int32_t>(stream.size())),
              0);
    fs::FileClose(in);
    fs::FileClose(out);
    EXPECT_EQ(machine.Read("OUT.TXT"), text);
  }
}

TEST_F(StandardCallbacksTest, BadHandlesGiveMinusOne) {
  tests::TestMachine machine(SystemKind::kWin31);
  std::int32_t count = 10;
  char buffer[10];
  EXPECT_EQ(HandleReadProc(999, count, buffer), -1);
  EXPECT_EQ(count, -1);
  count = 10;
  EXPECT_EQ(FileRefWriteProc(-1, count, buffer), -1);
  // Through the engine: the read callback's status, and the fallback's -1.
  EXPECT_EQ(Decompress(HandleReadProc, HandleWriteProc, 999, 998, 10), -1);
  EXPECT_EQ(Decompress(nullptr, nullptr, 999, 998, 10), -1);
  // A good input and a bad output: the write fails at the final flush.
  const auto stream = Stored("abc");
  machine.Write("IN.Q", std::string(stream.begin(), stream.end()));
  const auto in = platform::kernel::_lopen("C:\\IN.Q", platform::kernel::OF_READ);
  EXPECT_EQ(Decompress(nullptr, nullptr, in, 998, static_cast<std::int32_t>(stream.size())), -1);
  platform::kernel::_lclose(in);
}

}  // namespace
}  // namespace inflate
