// The candidate list; see candidate_list.h.
#include "update/file/candidate_list.h"

#include <algorithm>
#include <cstring>

namespace update {

void CandidateList::Append(std::string_view path) {
  // capacity_ follows the growth rule by itself and is not read back from the vector. With 100
  // entries and a capacity of 100, the step is 100 / 8 = 12 and the new capacity 112; with 16
  // entries, 2 is raised to 4.
  const std::size_t needed = entries_.size() + 1;
  if (needed > capacity_) {
    std::size_t grown = needed;
    if (capacity_ != 0) {
      const std::size_t step = std::clamp<std::size_t>(entries_.size() / 8, 4, 1024);
      grown = std::max(capacity_ + step, needed);
    }
    std::vector<std::string> larger;
    larger.reserve(grown);
    for (std::string& entry : entries_) larger.push_back(std::move(entry));
    entries_ = std::move(larger);
    capacity_ = grown;
  }
  entries_.emplace_back(path);
}

bool CandidateList::CopyEntry(std::size_t index, std::span<char> buffer) const {
  if (index >= entries_.size() || buffer.empty()) return false;
  const std::string& entry = entries_[index];
  // One byte is kept for the NUL, so a one-byte buffer receives an empty string.
  const std::size_t length = std::min(entry.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), entry.data(), length);
  buffer[length] = '\0';
  return true;
}

void CandidateList::Clear() {
  entries_ = {};
  // Zero makes the next Append allocate exactly one entry again.
  capacity_ = 0;
}

}  // namespace update
