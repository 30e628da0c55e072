/*
 * Runs the same callable on the calling thread and on threads - 1 helpers, then joins them.
 */
#include "tools/encoder/run_in_parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace tools::encoder {

// hardware_concurrency may return 0 when the count is unknown.
std::size_t ProcessorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void RunInParallel(const std::function<void()>& work, std::size_t threads) {
  if (threads == 0) threads = ProcessorCount();
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace tools::encoder
