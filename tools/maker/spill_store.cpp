// Stores that keep their bytes in memory while the budget lasts; see spill_store.h.
#include "tools/maker/spill_store.h"

#include <algorithm>

namespace tools::maker {

// Holds growing byte sequences in memory charged against a shared budget, and moves a store to a
// scratch file once the budget refuses its next growth. Append charges through Take, Spill and the
// destructor hand the charge back through Give, and Fail keeps the first error, which Read reports
// for a failed store. One mutex guards the budget and the error; a store's own fields have no
// lock.
std::string ScratchSpace::error() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

bool ScratchSpace::Take(std::uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (bytes > left_) return false;
  left_ -= bytes;
  return true;
}

void ScratchSpace::Give(std::uint64_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  left_ += bytes;
}

void ScratchSpace::Fail(const std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = error;
}

SpillStore::~SpillStore() { space_.Give(taken_); }

bool SpillStore::Spill() {
  std::string error;
  file_ = platform::host::ScratchFile::Create(space_.folder_, error);
  if (!file_ || !file_->Append(memory_, error)) {
    space_.Fail(error);
    failed_ = true;
  }
  // Swapping with an empty vector releases the capacity, which clear() would keep. This happens on
  // failure too, so a failed store holds no budget.
  std::vector<std::uint8_t>().swap(memory_);
  space_.Give(taken_);
  taken_ = 0;
  return !failed_;
}

void SpillStore::Append(std::span<const std::uint8_t> bytes) {
  size_ += bytes.size();
  if (failed_) return;
  if (!file_) {
    const std::size_t needed = memory_.size() + bytes.size();
    if (needed > memory_.capacity()) {
      // Doubling keeps repeated small appends cheap. With capacity 100, 90 bytes held and 20 more
      // coming, grown is 200 and only the extra 100 is charged.
      const std::size_t grown = std::max<std::size_t>(needed, 2 * memory_.capacity());
      if (space_.Take(grown - taken_)) {
        memory_.reserve(grown);
        taken_ = grown;
      } else if (!Spill()) {
        return;
      }
    }
    if (!file_) {
      memory_.insert(memory_.end(), bytes.begin(), bytes.end());
      return;
    }
  }
  std::string error;
  if (!file_->Append(bytes, error)) {
    space_.Fail(error);
    failed_ = true;
  }
}

bool SpillStore::Read(std::uint64_t offset, std::uint64_t length,
                      const std::function<bool(std::span<const std::uint8_t>)>& to, std::string& error) const {
  if (failed_) {
    error = space_.error();
    return false;
  }
  if (!file_) return length == 0 || to(std::span<const std::uint8_t>(memory_).subspan(offset, length));
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
  for (std::uint64_t at = offset; at < offset + length;) {
    // The last piece may be shorter: 2.5 MiB arrives as 1, 1 and 0.5 MiB.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), offset + length - at));
    if (!file_->Read(at, std::span<std::uint8_t>(piece.data(), n), error)) return false;
    if (!to(std::span<const std::uint8_t>(piece.data(), n))) return false;
    at += n;
  }
  return true;
}

}  // namespace tools::maker
