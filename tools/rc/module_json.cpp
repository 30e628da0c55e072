// JSON descriptions of modules and version resources.
#include "tools/rc/module_json.h"

#include "base/byte_reader.h"
#include "platform/module/dialog_template.h"
#include "platform/module/icon.h"
#include "platform/module/string_table.h"
#include "tools/rc/constants.h"
#include "platform/dosfs/ansi.h"

namespace tools::rc {

using namespace platform::module;
using nlohmann::json;

namespace {

// Turns parsed modules and version resources into JSON values, converting the resources' ANSI
// texts to UTF-8. DescribeModule walks the resource table once: it lists each entry, then hands
// the bytes of the types it knows to their parser and files the result under strings, dialogs,
// icons, version or language. A parser's failure becomes a line in the errors array and the walk
// goes on, so one bad resource does not hide the others. Version resources go through
// DescribeVersion, which can also be called alone.
std::string U(const std::string& text) { return platform::dosfs::AnsiToUtf8(text); }

// Numbered ids stay JSON numbers and named ones become strings, so a consumer can tell the number
// 7 from a resource named "7".
json IdJson(const ResourceId& id) { return id.IsNumber() ? json(id.number()) : json(U(id.name())); }

json DialogJson(const ResourceId& id, const DialogTemplate& d) {
  json dialog = {{"id", IdJson(id)},
                 {"style", d.style},
                 {"styleNames", NameStyleBits(d.style, StyleContext::kDialog)},
                 {"x", d.x},
                 {"y", d.y},
                 {"cx", d.cx},
                 {"cy", d.cy},
                 {"caption", U(d.caption)},
                 {"class", U(d.className)}};
  // An absent menu or font is written as null, so both keys are present in every dialog.
  dialog["menu"] = d.menu ? IdJson(*d.menu) : json(nullptr);
  dialog["font"] = d.font ? json{{"pointSize", d.font->pointSize}, {"faceName", U(d.font->faceName)}} : json(nullptr);
  json controls = json::array();
  for (const DialogItem& item : d.items) {
    // The id 0xFFFF is shown as -1, the way scripts write the id of a control that is never
    // referred to.
    json c = {{"id", item.id == 0xFFFF ? json(-1) : json(item.id)},
              {"class", item.controlClass == ControlClass::kNamed ? U(item.className)
                                                                  : std::string(ControlClassName(item.controlClass))},
              {"x", item.x},
              {"y", item.y},
              {"cx", item.cx},
              {"cy", item.cy},
              {"style", item.style},
              {"styleNames", NameStyleBits(item.style, StyleContextOf(item.controlClass))}};
    // A control carries either textOrdinal or text, never both; a control with an empty text still
    // gets the text key.
    if (item.textOrdinal) {
      c["textOrdinal"] = *item.textOrdinal;
    } else {
      c["text"] = U(item.text);
    }
    // Only the length of the extra data is reported, and the key is left out when there is none.
    if (!item.extra.empty()) c["extraBytes"] = item.extra.size();
    controls.push_back(std::move(c));
  }
  dialog["controls"] = std::move(controls);
  return dialog;
}

// Files each text leaf under the key of the block that holds it, going down through blocks that
// are not plain text. A leaf "FileVersion" inside the block "040904E4" ends up as
// out["040904E4"]["FileVersion"]. Tables are created on their first text, so one without texts
// does not appear, and a key repeated within a table keeps its last value.
void CollectStrings(const VersionBlock& block, VersionLayout layout, json& out, const std::string& table) {
  for (const VersionBlock& child : block.children) {
    if (child.isText && child.children.empty()) {
      out[U(table)][U(child.key)] = U(child.Text(layout));
    } else {
      CollectStrings(child, layout, out, child.key);
    }
  }
}

}  // namespace

json DescribeVersion(const VersionInfo& info) {
  json version = json::object();
  version["layout"] = info.layout == VersionLayout::k16Bit ? "16-bit" : "32-bit";
  // Without the fixed record, fileVersion is null and the productVersion and fixed keys are
  // missing altogether.
  if (info.fixed) {
    const FixedFileInfo& f = *info.fixed;
    version["fileVersion"] = FormatVersion(f.fileVersionMS, f.fileVersionLS);
    version["productVersion"] = FormatVersion(f.productVersionMS, f.productVersionLS);
    version["fixed"] = {{"fileVersionMS", f.fileVersionMS},
                        {"fileVersionLS", f.fileVersionLS},
                        {"productVersionMS", f.productVersionMS},
                        {"productVersionLS", f.productVersionLS},
                        {"fileFlagsMask", f.fileFlagsMask},
                        {"fileFlags", f.fileFlags},
                        {"fileOS", f.fileOS},
                        {"fileType", f.fileType},
                        {"fileSubtype", f.fileSubtype}};
  } else {
    version["fileVersion"] = nullptr;
  }
  json strings = json::object();
  for (const VersionBlock& child : info.root.children) {
    // Other children of the root, such as VarFileInfo, are passed over. The loop below starts one
    // level down, so that each table's own key names its strings.
    if (child.key == "StringFileInfo") {
      for (const VersionBlock& table : child.children) CollectStrings(table, info.layout, strings, table.key);
    }
  }
  version["strings"] = std::move(strings);
  return version;
}

json DescribeModule(const NeModule& module) {
  json out = {{"moduleName", U(module.moduleName)},
              {"description", U(module.description)},
              {"library", module.IsLibrary()},
              {"windowsVersion",
               std::to_string(module.windowsVersion >> 8) + "." + std::to_string(module.windowsVersion & 0xFF)},
              {"alignShift", module.alignShift}};
  json resources = json::array(), strings = json::array(), dialogs = json::array(), icons = json::array(),
       errors = json::array();
  json version = nullptr, language = nullptr;
  for (const ResourceEntry& entry : module.resources) {
    base::Bytes data = module.Data(entry);
    std::string typeName = entry.type.IsNumber() ? std::string(ResourceTypeName(entry.type.number())) : "";
    resources.push_back({{"type", IdJson(entry.type)},
                         {"typeName", typeName},
                         {"name", IdJson(entry.name)},
                         {"offset", entry.offset},
                         {"size", entry.length},
                         {"flags", entry.flags}});
    // Error messages need a label even when the type is named or its number has no known name; the
    // id's own text serves then.
    const std::string what = typeName.empty() ? entry.type.ToString() : typeName;
    auto fail = [&](const std::string& message) {
      errors.push_back(what + " " + entry.name.ToString() + ": " + message);
    };
    // Named types have no known format, so they appear in the resource list but are not parsed.
    if (!entry.type.IsNumber()) continue;
    switch (static_cast<ResourceType>(entry.type.number())) {
      case ResourceType::kString: {
        auto block = ParseStringBlock(data);
        // Block 0 is refused because the id computed below subtracts 1 in unsigned arithmetic and
        // would wrap around.
        if (!block || !entry.name.IsNumber() || entry.name.number() == 0) {
          fail(block ? "string blocks are numbered from 1" : block.error());
          break;
        }
        for (unsigned i = 0; i < 16; ++i) {
          // A block has 16 slots whether used or not, and empty ones are skipped. Slot 3 of block
          // 2 has the id (2 - 1) * 16 + 3 = 19.
          if ((*block)[i].empty()) continue;
          strings.push_back({{"id", (entry.name.number() - 1u) * 16 + i}, {"text", U((*block)[i])}});
        }
        break;
      }
      case ResourceType::kDialog: {
        auto dialog = ParseDialogTemplate(data);
        if (!dialog) {
          fail(dialog.error());
          break;
        }
        dialogs.push_back(DialogJson(entry.name, *dialog));
        break;
      }
      case ResourceType::kGroupIcon: {
        auto group = ParseIconGroup(data);
        if (!group) {
          fail(group.error());
          break;
        }
        json images = json::array();
        for (const IconDirEntry& e : group->entries) {
          // The directory stores each dimension in one byte, so 0 stands for 256.
          json image = {
              {"icon", e.id},           {"width", e.width ? e.width : 256}, {"height", e.height ? e.height : 256},
              {"bitCount", e.bitCount}, {"colorCount", e.colorCount},       {"size", e.bytesInRes}};
          const ResourceEntry* icon = module.Find(ResourceType::kIcon, e.id);
          if (icon == nullptr) {
            fail("names missing icon " + std::to_string(e.id));
          } else if (auto decoded = DecodeIconImage(module.Data(*icon)); !decoded) {
            fail("icon " + std::to_string(e.id) + ": " + decoded.error());
          }
          images.push_back(std::move(image));
        }
        icons.push_back({{"id", IdJson(entry.name)}, {"images", std::move(images)}});
        break;
      }
      case ResourceType::kVersion: {
        auto info = ParseVersionInfo(data);
        if (!info) {
          fail(info.error());
          break;
        }
        // The first version resource that parses is kept and later ones are ignored, whereas a
        // later language code replaces an earlier one.
        if (version.is_null()) version = DescribeVersion(*info);
        break;
      }
      case ResourceType::kLanguage:
        if (std::uint16_t code = 0; base::ByteReader(data).ReadU16(code)) language = code;
        break;
      default: break;
    }
  }
  out["language"] = language;
  out["resources"] = std::move(resources);
  out["strings"] = std::move(strings);
  out["dialogs"] = std::move(dialogs);
  out["icons"] = std::move(icons);
  out["version"] = std::move(version);
  out["errors"] = std::move(errors);
  return out;
}

}  // namespace tools::rc
