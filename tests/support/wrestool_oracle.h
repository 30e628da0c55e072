// The wrestool oracle for tests of NE modules: wrestool (icoutils) must list every resource of a
// module where our reader finds it and extract the same bytes. Used only by *_test.cpp files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/module/ne_module.h"
#include "tests/support/test_files.h"

namespace tests {

using platform::module::ResourceEntry;
using platform::module::ResourceId;

// wrestool's listing line for one resource as our reader sees it.
inline std::string ListingLine(const ResourceEntry& e) {
  auto id = [](const ResourceId& i) { return i.IsNumber() ? std::to_string(i.number()) : "'" + i.name() + "'"; };
  std::string kind;
  if (e.type.IsNumber()) {
    switch (e.type.number()) {
      case 3: kind = "type=icon "; break;
      case 5: kind = "type=dialog "; break;
      case 6: kind = "type=string "; break;
      case 10: kind = "type=rcdata "; break;
      case 14: kind = "type=group_icon "; break;
      case 16: kind = "type=version "; break;
      default: break;
    }
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, "offset=0x%x size=%u]", e.offset, e.length);
  return "--type=" + id(e.type) + " --name=" + id(e.name) + " [" + kind + tail;
}

// Every resource listed alike, and every one extracted raw to the same bytes.
inline void ExpectWrestoolAgrees(const std::filesystem::path& file) {
  auto bytes = tests::ReadBytes(file);
  auto module = platform::module::ParseNeModule(bytes);
  ASSERT_TRUE(module) << module.error();
  std::string expected;
  for (const ResourceEntry& e : module->resources) expected += ListingLine(e) + "\n";
  auto listing = tests::RunProgram({"wrestool", "-l", file.string()});
  ASSERT_EQ(listing.status, 0) << "wrestool is missing: install icoutils";
  EXPECT_EQ(listing.err, "");  // wrestool reports errors here but exits 0
  EXPECT_EQ(listing.out, expected);
  for (const ResourceEntry& e : module->resources) {
    auto id = [](const ResourceId& i) { return i.IsNumber() ? std::to_string(i.number()) : i.name(); };
    auto raw = tests::RunProgram(
        {"wrestool", "-x", "--raw", "--type=" + id(e.type), "--name=" + id(e.name), file.string()});
    base::Bytes data = module->Data(e);
    EXPECT_EQ(raw.out, std::string(data.begin(), data.end())) << ListingLine(e);
    EXPECT_EQ(raw.err, "") << ListingLine(e);
  }
}

}  // namespace tests
