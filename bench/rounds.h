// Timing for the benchmarks that compare routines in one process. Timing each routine in a block of
// its own lets a slow stretch of a shared machine (another process, the clock's frequency, the page
// cache) fall on one routine and not the others, and a ratio of two blocks' medians swings with it.
// Here every round runs every routine once, the order turning by one from round to round, and a
// ratio is taken within each round; the median of those ratios is what is reported.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace bench {

inline double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The seconds of each routine in each round: seconds[routine][round].
struct RoundTimes {
  std::vector<std::vector<double>> seconds;

  double MedianSeconds(std::size_t routine) const { return MedianOf(seconds[routine]); }
  // The median over the rounds of routine a's time over routine b's (below 1: a is faster).
  double MedianTimeRatio(std::size_t a, std::size_t b) const {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < seconds[a].size(); ++r) ratios.push_back(seconds[a][r] / seconds[b][r]);
    return MedianOf(ratios);
  }
  // The median over the rounds of routine a's speed over routine b's (above 1: a is faster).
  double MedianSpeedRatio(std::size_t a, std::size_t b) const { return MedianTimeRatio(b, a); }
};

// Runs `rounds` rounds of every routine; round r starts with routine r modulo their number, and
// `beforeRound(r)`, when given, is called (untimed) before it, for a benchmark whose rounds work on
// different parts of its data.
inline RoundTimes RunRounds(const std::vector<std::function<void()>>& routines, int rounds,
                            const std::function<void(int)>& beforeRound = {}) {
  RoundTimes times;
  times.seconds.assign(routines.size(), {});
  for (int r = 0; r < rounds; ++r) {
    if (beforeRound) beforeRound(r);
    for (std::size_t k = 0; k < routines.size(); ++k) {
      const std::size_t i = (static_cast<std::size_t>(r) + k) % routines.size();
      const auto start = std::chrono::steady_clock::now();
      routines[i]();
      times.seconds[i].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  return times;
}

}  // namespace bench
