// Runs one piece of work on several threads at once: the caller's and helpers that it waits for.
#pragma once

#include <cstddef>
#include <functional>

namespace tools::encoder {

// The number of threads that run at once: one per processor.
std::size_t ProcessorCount();

// Runs `work` on `threads` threads (0: one per processor), the calling thread among them, and
// returns when every run has returned. The runs share the work among themselves, typically by
// taking items from an atomic counter until none is left.
void RunInParallel(const std::function<void()>& work, std::size_t threads = 0);

}  // namespace tools::encoder
