// Round trips through the update maker and the headless apply: random version pairs with the edits
// that real versions show (changed bytes, insertions, deletions, moved blocks), several old
// versions at once, and the ways an apply must fail without leaving anything behind.
#include "tools/maker/make_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "patch/patch_engine.h"
#include "tests/support/test_machine.h"
#include "tools/apply/apply_update.h"

namespace tools::maker {
namespace {

using apply::ApplyResult;
using apply::ApplyUpdate;

Bytes RandomBytes(std::size_t n, std::mt19937& random) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  return b;
}

// Something like a program: runs of a small alphabet and repeated records, so that copies from new
// data and byte patches both have work to do.
Bytes ProgramLike(std::size_t n, std::mt19937& random) {
  Bytes b;
  b.reserve(n);
  while (b.size() < n) {
    const unsigned kind = random() % 4;
    const std::size_t run = 16 + random() % 200;
    for (std::size_t i = 0; i < run && b.size() < n; ++i) {
      b.push_back(kind == 0 ? 0 : kind == 1 ? static_cast<std::uint8_t>(0x40 + random() % 16)
                                            : static_cast<std::uint8_t>(random()));
    }
  }
  return b;
}

// A later version: changed bytes, insertions, deletions and a moved block, about `edits` of each.
Bytes Edit(Bytes b, int edits, std::mt19937& random) {
  for (int i = 0; i < edits * 20 && !b.empty(); ++i) b[random() % b.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
  for (int i = 0; i < edits; ++i) {
    const std::size_t at = b.empty() ? 0 : random() % b.size();
    const Bytes insert = RandomBytes(1 + random() % 3000, random);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  }
  for (int i = 0; i < edits && b.size() > 4000; ++i) {
    const std::size_t at = random() % (b.size() - 3000);
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 1 + random() % 3000));
  }
  if (b.size() > 20000) {  // a block of 5,000 bytes moves 8,000 bytes further
    const std::size_t at = random() % (b.size() - 15000);
    Bytes moved(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 5000));
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 5000));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at + 8000), moved.begin(), moved.end());
  }
  return b;
}

class RoundTrip : public ::testing::Test {
 protected:
  std::filesystem::path Put(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = machine.Host(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  Bytes Get(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Makes the update, applies it to every old version and expects the new file back each time.
  MakeResult MakeAndApply(const std::vector<Bytes>& olds, const Bytes& next, PatchMethod method = PatchMethod::kSmaller) {
    MakeOptions options;
    options.settings = DefaultSettings();
    options.method = method;
    options.next = Put("app.exe", next);
    for (std::size_t i = 0; i < olds.size(); ++i) options.olds.push_back(Put("old" + std::to_string(i) + ".exe", olds[i]));
    std::string error;
    auto made = MakeUpdate(options, error);
    EXPECT_TRUE(made) << error;
    if (!made) return {};
    const auto update = Put("app.upd", made->file);
    for (std::size_t i = 0; i < olds.size(); ++i) {
      const auto out = machine.Host("rebuilt.exe");
      const ApplyResult applied = ApplyUpdate(update, options.olds[i], out);
      EXPECT_TRUE(applied.ok) << applied.message;
      EXPECT_TRUE(Get(out) == next) << "old version " << i;
      std::filesystem::remove(out);
    }
    return *made;
  }

  tests::TestMachine machine;
};

TEST_F(RoundTrip, RandomPairsOfEverySize) {
  std::mt19937 random(42);
  for (const std::size_t size : {1u, 700u, 50000u, 300000u, 1500000u}) {
    const Bytes old = ProgramLike(size, random);
    const Bytes next = Edit(old, 1 + static_cast<int>(size / 100000), random);
    const MakeResult made = MakeAndApply({old}, next);
    if (size >= 50000) {
      EXPECT_EQ(made.method, "difference") << size;
    }
  }
}

TEST_F(RoundTrip, UnrelatedFilesAndIdenticalFiles) {
  std::mt19937 random(7);
  const Bytes a = RandomBytes(400000, random), b = RandomBytes(420000, random);
  MakeAndApply({a}, b);                             // nothing in common: literals throughout
  const MakeResult same = MakeAndApply({a}, a);     // the same file: copies only
  EXPECT_LT(same.differenceSize, 200u);
  MakeAndApply({a}, {});                            // an empty new version
}

TEST_F(RoundTrip, StretchesThatCompressBetterGoAsCompressedBlocks) {
  // 300 KB of new text in the middle of a random file: literals cost 9 bits a byte, our encoder
  // about half that, so that stretch becomes a fork of its own with a keyed compressed block, while
  // each difference stream fills its place and its old window keeps its course. With two old
  // versions the one compressed block serves both.
  std::mt19937 random(13);
  const Bytes old = RandomBytes(600000, random);
  const Bytes older = Edit(old, 3, random);
  Bytes next = old;
  std::string text;  // letters of a small alphabet: little for copies to find, much for Huffman codes
  while (text.size() < 300000) text += static_cast<char>('a' + random() % 12);
  next.insert(next.begin() + 250000, text.begin(), text.end());
  next[700000] ^= 1;
  for (const std::vector<Bytes>& olds : {std::vector<Bytes>{old}, std::vector<Bytes>{older, old}}) {
    const MakeResult made = MakeAndApply(olds, next);
    ASSERT_EQ(made.method, "difference") << olds.size();
    ASSERT_FALSE(made.notes.empty()) << olds.size();
    EXPECT_NE(made.notes.back().find("go as compressed blocks"), std::string::npos) << made.notes.back();
    // The text is carried once, not once per old version.
    EXPECT_LT(made.file.size(), 200000 + 60000 * olds.size()) << olds.size();
  }
}

// The old window slides with the bytes a difference block produces. A long insertion or deletion
// puts the new file far ahead of or behind the old one, and the update must stay about as small as
// the change itself: the inserted bytes, compressed, or next to nothing for a deletion.
TEST_F(RoundTrip, LongInsertionsAndDeletionsCostNoMoreThanTheChange) {
  std::mt19937 random(21);
  const Bytes old = ProgramLike(2000000, random);
  const Bytes inserted = ProgramLike(300000, random);
  const std::size_t insertedCompressed = CompressStream(inserted).size();
  struct Case {
    const char* what;
    std::size_t at;
    std::size_t deleted;
    bool insert;
  };
  for (const Case& c : {Case{"insertion in the middle", 1000000, 0, true}, Case{"insertion at the start", 0, 0, true},
                        Case{"deletion in the middle", 1000000, 300000, false},
                        Case{"deletion at the start", 0, 300000, false},
                        Case{"insertion near the end", 1900000, 0, true}}) {
    Bytes next = old;
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(c.at),
               next.begin() + static_cast<std::ptrdiff_t>(c.at + c.deleted));
    if (c.insert) next.insert(next.begin() + static_cast<std::ptrdiff_t>(c.at), inserted.begin(), inserted.end());
    const MakeResult made = MakeAndApply({old}, next);
    const std::size_t change = c.insert ? insertedCompressed : 0;
    EXPECT_LT(made.file.size(), change + change / 20 + 3000) << c.what;
  }
}

// An old file that holds a stretch twice (a library under two names), the second copy after the
// change: the stretch must be followed to the copy ahead, which the window can reach, not to the
// one far behind it, or the window loses its course and the rest goes as literals.
TEST_F(RoundTrip, ChangesBeforeAStretchTheOldFileHoldsTwice) {
  std::mt19937 random(23);
  const Bytes twice = ProgramLike(700000, random);
  Bytes old = ProgramLike(800000, random);
  old.insert(old.end(), twice.begin(), twice.end());
  const Bytes between = ProgramLike(500003, random);  // copies not on the same sampling grid
  old.insert(old.end(), between.begin(), between.end());
  const std::size_t second = old.size();
  old.insert(old.end(), twice.begin(), twice.end());
  // The inserted bytes hold a stretch of old data from elsewhere, as new code holds a routine that
  // the old version had: a long match that says nothing about where the old data goes on.
  Bytes inserted = ProgramLike(400000, random);
  std::copy_n(old.begin() + 50000, 10000, inserted.begin() + 200000);
  const std::size_t insertedCompressed = CompressStream(inserted).size();
  for (const bool insert : {true, false}) {
    Bytes next = old;
    if (insert) {
      next.insert(next.begin() + static_cast<std::ptrdiff_t>(second), inserted.begin(), inserted.end());
    } else {
      next.erase(next.begin() + static_cast<std::ptrdiff_t>(second - 400000),
                 next.begin() + static_cast<std::ptrdiff_t>(second));
    }
    const MakeResult made = MakeAndApply({old}, next);
    const std::size_t change = insert ? insertedCompressed : 0;
    EXPECT_LT(made.file.size(), change + change / 20 + 3000) << (insert ? "insertion" : "deletion");
  }
}

// A file past the format's 2 GiB is refused from its size, before anything is read, and the
// message gives that size. The files are sparse: nothing is written to the disk.
// A record of the new file that its old data holds with a changed byte in every ten, written twice,
// a stretch carried apart between the two: the second is cheapest as copies from new data of the
// first, whose distance counts the bytes the stream produced (the filler for the stretch among
// them), not as a second copy from old data with all its byte patches.
TEST_F(RoundTrip, NewDataRepeatedAcrossAStretchCarriedApart) {
  std::mt19937 random(29);
  const Bytes old = RandomBytes(600000, random);
  constexpr std::size_t kAt = 40 * 8192, kRecord = 8192, kText = 16384;
  Bytes record(old.begin() + kAt, old.begin() + kAt + kRecord);
  for (std::size_t i = 5; i < record.size(); i += 10) record[i] ^= 0x5A;
  Bytes once = old;
  std::copy(record.begin(), record.end(), once.begin() + kAt);
  for (std::size_t i = 0; i < kText; ++i) once[kAt + kRecord + i] = static_cast<std::uint8_t>('a' + random() % 12);
  Bytes twice = once;
  std::copy(record.begin(), record.end(), twice.begin() + kAt + kRecord + kText);
  const MakeResult one = MakeAndApply({old}, once), two = MakeAndApply({old}, twice);
  ASSERT_FALSE(two.notes.empty());
  EXPECT_NE(two.notes.back().find("go as compressed blocks"), std::string::npos) << two.notes.back();
  // As byte patches the second record costs about 900 bytes.
  EXPECT_LT(two.file.size(), one.file.size() + 500) << one.file.size();
}

TEST_F(RoundTrip, FilesPastTheLimitAreRefusedFromTheirSize) {
  const Bytes small(1000, 7);
  for (const bool newIsLarge : {true, false}) {
    MakeOptions options;
    options.settings = DefaultSettings();
    options.next = Put("app.exe", small);
    options.olds = {Put("old.exe", small)};
    const std::filesystem::path large = newIsLarge ? options.next : options.olds[0];
    std::filesystem::resize_file(large, 0x80000001ull);
    std::string error;
    EXPECT_FALSE(MakeUpdate(options, error));
    EXPECT_NE(error.find(large.string() + ": 2147483649 bytes, too large"), std::string::npos) << error;
  }
}

// Streams that do not fit in memory wait in scratch files and give the same update byte for byte:
// a plan's difference blocks, the compressed bodies of stretches carried apart (one serving two
// old versions), the compressed stream of a pair with nothing in common. A folder where no scratch
// file can be made fails the make in words.
TEST_F(RoundTrip, StreamsInScratchFilesGiveTheSameUpdate) {
  std::mt19937 random(19);
  const Bytes old = RandomBytes(600000, random), older = Edit(old, 3, random);
  Bytes next = old;
  std::string text;
  while (text.size() < 300000) text += static_cast<char>('a' + random() % 12);
  next.insert(next.begin() + 250000, text.begin(), text.end());
  const Bytes unrelated = ProgramLike(500000, random);
  struct Case {
    const char* what;
    std::vector<Bytes> olds;
    const Bytes* next;
  };
  for (const Case& c : {Case{"carved", {older, old}, &next}, Case{"unrelated", {old}, &unrelated}}) {
    MakeOptions options;
    options.settings = DefaultSettings();
    options.next = Put("app.exe", *c.next);
    for (std::size_t i = 0; i < c.olds.size(); ++i) options.olds.push_back(Put("old" + std::to_string(i) + ".exe", c.olds[i]));
    std::string error;
    const auto inMemory = MakeUpdate(options, error);
    ASSERT_TRUE(inMemory) << error;
    options.streamMemory = 0;
    options.scratchFolder = machine.Root();
    const auto spilled = MakeUpdate(options, error);
    ASSERT_TRUE(spilled) << error;
    EXPECT_TRUE(spilled->file == inMemory->file) << c.what;
    EXPECT_EQ(spilled->fileSize, inMemory->file.size()) << c.what;
    options.scratchFolder = machine.Root() / "missing";
    EXPECT_FALSE(MakeUpdate(options, error)) << c.what;
    EXPECT_NE(error.find("missing: scratch space cannot be made"), std::string::npos) << error;
  }
}

// An input cut short by another program while the update is made (a build that writes the new
// version again) ends the make with a message naming it, never with the process killed, and
// nothing made of the missing bytes. The cut comes at the first step of the work, when the files
// are mapped and about to be read through.
TEST_F(RoundTrip, AnInputCutShortWhileTheUpdateIsMadeFailsInWords) {
  std::mt19937 random(17);
  const Bytes old = ProgramLike(3000000, random), next = Edit(old, 3, random);
  for (const bool cutNew : {true, false}) {
    MakeOptions options;
    options.settings = DefaultSettings();
    options.next = Put("app.exe", next);
    options.olds = {Put("old.exe", old)};
    const std::filesystem::path cut = cutNew ? options.next : options.olds[0];
    bool done = false;
    options.progress = [&](const std::string&) {
      if (!done) std::filesystem::resize_file(cut, 1000);
      done = true;
    };
    std::string error;
    EXPECT_FALSE(MakeUpdate(options, error)) << cut;
    EXPECT_NE(error.find(cut.string() + ": changed while the update was made"), std::string::npos) << error;
  }
}

TEST_F(RoundTrip, SeveralOldVersionsAtOnce) {
  std::mt19937 random(9);
  const Bytes v1 = ProgramLike(600000, random);
  const Bytes v2 = Edit(v1, 5, random);
  const Bytes v3 = Edit(v2, 5, random);
  const Bytes next = Edit(v3, 5, random);
  // v2 twice: one record serves both (two identical records would make every such target ambiguous).
  const MakeResult made = MakeAndApply({v1, v2, v3, v2}, next);
  EXPECT_EQ(made.method, "difference");
  EXPECT_EQ(std::count_if(made.notes.begin(), made.notes.end(),
                          [](const std::string& note) { return note.find("served by its record") != std::string::npos; }),
            1);
  // An empty old version can only be served by one compressed block.
  EXPECT_EQ(MakeAndApply({v1, {}}, next).method, "compressed");
  EXPECT_EQ(MakeAndApply({v1, v3}, next, PatchMethod::kCompressed).method, "compressed");
}

TEST_F(RoundTrip, ApplyFailsInWordsAndLeavesNothingBehind) {
  std::mt19937 random(11);
  const Bytes old = ProgramLike(100000, random), next = Edit(old, 2, random);
  MakeOptions options;
  options.settings = DefaultSettings();
  options.next = Put("app.exe", next);
  options.olds = {Put("old.exe", old)};
  std::string error;
  const auto made = MakeUpdate(options, error);
  ASSERT_TRUE(made);
  const auto update = Put("app.upd", made->file);

  // A target that is none of the old versions.
  ApplyResult r = ApplyUpdate(update, Put("other.exe", next), std::nullopt);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("not one of the old versions"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find(".exe version 0.0.0.0, CRC-32"), std::string::npos) << r.message;

  // A damaged update file.
  Bytes damaged = made->file;
  damaged[3] = 'x';
  r = ApplyUpdate(Put("bad.upd", damaged), options.olds[0], std::nullopt);
  EXPECT_NE(r.message.find("This is not a valid update file"), std::string::npos) << r.message;

  // Patch data whose rebuild does not give the new file: the checksum fails, no output stays.
  damaged = made->file;
  damaged[40] ^= 1;  // dfCheckSum
  r = ApplyUpdate(Put("bad.upd", damaged), options.olds[0], std::nullopt);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, -1);
  EXPECT_NE(r.message.find("CRC-32"), std::string::npos) << r.message;
  for (const auto& entry : std::filesystem::directory_iterator(machine.Root())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    EXPECT_NE(entry.path().filename(), "app.exe.new");
  }

  // The default output: beside the target, the new file's name with ".new", with the target's
  // permission bits.
  std::filesystem::permissions(options.olds[0], std::filesystem::perms::owner_all);
  r = ApplyUpdate(update, options.olds[0], std::nullopt);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.output, machine.Host("app.exe.new"));
  EXPECT_TRUE(Get(r.output) == next);
  EXPECT_EQ(std::filesystem::status(r.output).permissions(), std::filesystem::perms::owner_all);
}

// The update goes to the vendor's users: it names its versions by their file names, never by the
// folders they were built in.
TEST_F(RoundTrip, NamesItsVersionsWithoutTheBuildersFolders) {
  MakeOptions options;
  options.settings = DefaultSettings();
  options.next = Put("app.exe", Bytes(3000, 7));
  options.olds = {Put("old0.exe", Bytes(3000, 1)), Put("old1.exe", Bytes(2000, 2))};
  std::string error;
  const auto made = MakeUpdate(options, error);
  ASSERT_TRUE(made) << error;
  const std::string file(made->file.begin(), made->file.end());
  EXPECT_EQ(file.find(machine.Root().string()), std::string::npos);
  EXPECT_NE(file.find("app.exe"), std::string::npos);
  EXPECT_NE(file.find("old0.exe\r\nold1.exe"), std::string::npos);
}

}  // namespace
}  // namespace tools::maker
