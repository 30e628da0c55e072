// QARNRead and the assertion box.
#include "patch/qarn_read.h"

namespace patch {

// Clamps each read to the bytes that remain and reports a bad mode through one replaceable
// function pointer, which starts null, in which case messages are dropped.
AssertionBox& TheAssertionBox() {
  static AssertionBox box = nullptr;
  return box;
}

void DebugStr(std::string_view message) {
  if (TheAssertionBox()) TheAssertionBox()(message);
}

std::int16_t QARNRead(fs::FileRef file, void* buffer, std::int16_t mode, std::int32_t position,
                      std::int32_t& count, std::int32_t& remaining, bool& ended) {
  std::int32_t n = count;
  // Equality counts as the end too: with 40 remaining, a count of 40 or 100 reads 40 and sets
  // `ended`.
  if (remaining <= n) {
    n = remaining;
    ended = true;
  }
  if (mode != 0 && mode != 1) DebugStr("QARNRead was passed a bad mode!");
  if (mode == 0) fs::FileSeek(file, position, 0);
  const std::int32_t got = n > 0 ? fs::FileRead(file, buffer, n) : 0;
  if (got == -1) return -1;
  remaining -= got;
  count = got;
  return 0;
}

}  // namespace patch
