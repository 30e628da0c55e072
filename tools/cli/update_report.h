// The text form of `uqarn-tool inspect` on an update file: what the update will do, told to a
// person. It reads the same JSON report that `--json` prints (numbers as the file stores them) and
// turns each setting into its meaning, as the update procedure acts on it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tools::cli {

// `report` is the JSON report of one valid update file; `name` how to call the file.
std::string DescribeUpdateFile(const nlohmann::json& report, const std::string& name);

// "2024-05-01 12:00:00 UTC" for a Windows file time (100 ns since 1601-01-01, UTC); "not set" for 0.
std::string FileTimeText(std::uint64_t fileTime);

}  // namespace tools::cli
