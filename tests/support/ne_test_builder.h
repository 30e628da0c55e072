// A small NE module writer for the reader's tests, independent of the resource compiler so that
// each checks the other. The layout is fixed, so that tests can damage known fields:
//   0x00 MZ header (new-header offset at 0x3C = 0x40)
//   0x40 NE header (resource table at +0x40, resident names after it)
//   0x80 resource table: shift 4, the types in the order given, names, then the resident names
//   data from the next 16-byte boundary, each resource padded to 16 bytes
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tests {

struct TestResource {
  std::string type;  // "#6" for a number, else a name
  std::string name;  // likewise
  std::vector<std::uint8_t> data;
};

inline constexpr std::size_t kTestNeHeader = 0x40;
inline constexpr std::size_t kTestResourceTable = 0x80;

class NeTestBuilder {
 public:
  NeTestBuilder& Add(std::string type, std::string name, std::vector<std::uint8_t> data) {
    resources_.push_back({std::move(type), std::move(name), std::move(data)});
    return *this;
  }
  NeTestBuilder& ModuleName(std::string name) {
    moduleName_ = std::move(name);
    return *this;
  }

  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> out(kTestResourceTable, 0);
    out[0] = 'M', out[1] = 'Z';
    Put16(out, 0x3C, kTestNeHeader);
    out[kTestNeHeader] = 'N', out[kTestNeHeader + 1] = 'E';
    Put16(out, kTestNeHeader + 0x0C, 0x8000);
    Put16(out, kTestNeHeader + 0x24, kTestResourceTable - kTestNeHeader);
    out[kTestNeHeader + 0x36] = 2;
    Put16(out, kTestNeHeader + 0x3E, 0x030A);

    // Group by type, in order of first appearance.
    std::vector<std::vector<const TestResource*>> groups;
    for (const auto& r : resources_) {
      bool placed = false;
      for (auto& g : groups) {
        if (g.front()->type == r.type) g.push_back(&r), placed = true;
      }
      if (!placed) groups.push_back({&r});
    }
    std::vector<std::pair<std::size_t, std::string>> names;  // where a name offset goes, the name
    std::vector<std::pair<std::size_t, const TestResource*>> entries;
    auto idWord = [&](const std::string& id) {
      if (id[0] == '#') return static_cast<std::uint16_t>(0x8000 | std::stoi(id.substr(1)));
      names.emplace_back(out.size(), id);
      return std::uint16_t{0};
    };
    Append16(out, 4);
    for (const auto& g : groups) {
      Append16(out, idWord(g.front()->type));
      Append16(out, static_cast<std::uint16_t>(g.size()));
      Append16(out, 0), Append16(out, 0);
      for (const TestResource* r : g) {
        entries.emplace_back(out.size(), r);
        Append16(out, 0), Append16(out, 0), Append16(out, 0x1030), Append16(out, idWord(r->name));
        Append16(out, 0), Append16(out, 0);
      }
    }
    Append16(out, 0);
    for (auto& [at, name] : names) {
      Put16(out, at, out.size() - kTestResourceTable);
      out.push_back(static_cast<std::uint8_t>(name.size()));
      out.insert(out.end(), name.begin(), name.end());
    }
    out.push_back(0);
    Put16(out, kTestNeHeader + 0x26, out.size() - kTestNeHeader);
    out.push_back(static_cast<std::uint8_t>(moduleName_.size()));
    out.insert(out.end(), moduleName_.begin(), moduleName_.end());
    Append16(out, 0);
    out.push_back(0);
    for (auto& [at, r] : entries) {
      while (out.size() % 16) out.push_back(0);
      Put16(out, at, out.size() / 16);
      out.insert(out.end(), r->data.begin(), r->data.end());
      while (out.size() % 16) out.push_back(0);
      Put16(out, at + 2, (r->data.size() + 15) / 16);
    }
    return out;
  }

  static void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  static void Append16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  }

 private:
  std::vector<TestResource> resources_;
  std::string moduleName_ = "TEST";
};

// A string block from up to 16 texts (the rest empty).
inline std::vector<std::uint8_t> TestStringBlock(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < 16; ++i) {
    std::string text = i < texts.size() ? texts[i] : "";
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

}  // namespace tests
