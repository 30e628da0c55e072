// The headless apply proves the target by its whole-file checksum, taken from the rebuild's own
// reads of it and from a read of whatever the rebuild did not need: a target that differs from the
// old version only where the rebuild never looks is still refused.
#include "tools/apply/apply_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "tests/support/test_machine.h"
#include "tools/maker/make_update.h"

namespace tools::apply {
namespace {

using maker::Bytes;
using maker::MakeOptions;
using maker::DefaultSettings;
using maker::MakeUpdate;
using maker::PatchMethod;

std::filesystem::path Put(const tests::TestMachine& machine, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path path = machine.Host(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(ApplyUpdate, TheTargetIsProvenWhereTheRebuildDoesNotRead) {
  // A 1 MB old version; the new one is its first 150 kB with a few bytes changed, so a difference
  // rebuild reads little more than its first old window, and a compressed one reads nothing of it.
  std::mt19937 random(3);
  Bytes old(1 << 20);
  for (auto& b : old) b = static_cast<std::uint8_t>(random() % 7);
  Bytes next(old.begin(), old.begin() + 150000);
  for (int i = 0; i < 40; ++i) next[random() % next.size()] ^= 0x55;
  Bytes changedTail = old;
  changedTail.back() ^= 1;
  for (const PatchMethod method : {PatchMethod::kDifference, PatchMethod::kCompressed}) {
    tests::TestMachine machine;
    MakeOptions options;
    options.settings = DefaultSettings();
    options.method = method;
    options.next = Put(machine, "app.exe", next);
    options.olds = {Put(machine, "old.exe", old)};
    std::string error;
    const auto made = MakeUpdate(options, error);
    ASSERT_TRUE(made) << error;
    const auto update = Put(machine, "app.upd", made->file);
    const ApplyResult good = ApplyUpdate(update, options.olds[0], machine.Host("good.exe"));
    EXPECT_TRUE(good.ok) << made->method << ": " << good.message;
    const ApplyResult bad = ApplyUpdate(update, Put(machine, "tail.exe", changedTail), machine.Host("bad.exe"));
    EXPECT_FALSE(bad.ok) << made->method;
    EXPECT_NE(bad.message.find("not one of the old versions"), std::string::npos) << made->method << ": " << bad.message;
    EXPECT_FALSE(std::filesystem::exists(machine.Host("bad.exe"))) << made->method;
  }
}

}  // namespace
}  // namespace tools::apply
