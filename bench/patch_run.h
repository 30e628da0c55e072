// Running whole programs for the benchmarks (patch, patch_drift, tool_stream): a command under GNU
// time, its wall time, exit status and peak resident memory; and comparing outputs byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Run {
  double seconds = 0;
  long peakKib = 0;
  int status = -1;
};

// Runs argv (no shell) under GNU time, with standard output and error sent to `log`. A child's peak
// resident memory counts the memory of the process it was started from, so the peak is measured by
// the small `time` process that starts the program, not by the benchmark, which holds files in
// memory.
Run Spawn(const std::vector<std::string>& command, const std::string& log = "/dev/null");

bool SameFiles(const std::filesystem::path& a, const std::filesystem::path& b);

double Median(std::vector<double> v);

}  // namespace bench
