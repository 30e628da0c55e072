// CandidateList: the growable list of candidate paths that the disk search fills and the
// select-file dialog shows. Each entry is a separate copy of its path.
//
// Growth follows a fixed rule: the first allocation holds exactly the entries needed; afterwards an
// append past the capacity grows it by one eighth of the current count, at least 4 and at most 1024
// entries, or to the needed size when that is larger. The list owns nothing else and does no I/O.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace update {

class CandidateList {
 public:
  std::size_t Count() const { return entries_.size(); }
  std::size_t Capacity() const { return capacity_; }

  // Appends a copy of `path` at the end.
  void Append(std::string_view path);
  // Copies entry `index` into `buffer`, cut to the buffer's size minus one and NUL-terminated.
  // False (the buffer untouched) for an index past the end or an empty buffer.
  bool CopyEntry(std::size_t index, std::span<char> buffer) const;
  const std::string& Entry(std::size_t index) const { return entries_.at(index); }
  // Frees every entry and the storage; the count and the capacity become 0.
  void Clear();

 private:
  std::vector<std::string> entries_;
  std::size_t capacity_ = 0;
};

}  // namespace update
