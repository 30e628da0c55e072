// The bound on the resident pages of the maker's inputs; see make_update_input.h.
#include "tools/maker/make_update_input.h"

namespace tools::maker {

void ResidentBound::Add(const MappedInput* input) {
  const std::lock_guard<std::mutex> lock(mutex_);
  inputs_.push_back(input);
}

void ResidentBound::Read(std::uint64_t bytes) {
  // Looked at every few MiB read, so that the peak stays within a few times that of the limit.
  constexpr std::uint64_t kEvery = 8u << 20;
  if (unchecked_.fetch_add(bytes, std::memory_order_relaxed) + bytes < kEvery) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (unchecked_.load(std::memory_order_relaxed) < kEvery) return;  // another thread just looked
  unchecked_.store(0, std::memory_order_relaxed);
  const std::optional<std::uint64_t> resident = platform::host::ResidentFileBytes();
  if (!resident || *resident <= limit_) return;
  for (const MappedInput* input : inputs_) input->Release();
  ++releases_;
}

}  // namespace tools::maker
