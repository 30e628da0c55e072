// Fuzz target of the resource-module reader: a module is parsed, and then every resource in it is
// read as what its type says (string blocks, dialog templates, icon groups and images, version
// resources), as LoadString and the window system would; the same bytes are also walked as a PE
// image to its version resource. None of it may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "platform/module/dialog_template.h"
#include "platform/module/icon.h"
#include "platform/module/ne_module.h"
#include "platform/module/pe_image.h"
#include "platform/module/random_access.h"
#include "platform/module/string_table.h"
#include "platform/module/version_info.h"

using namespace platform::module;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::Bytes bytes(data, size);
  (void)ReadPeVersionResource(SpanAccess(bytes));
  auto module = ParseNeModule(bytes);
  if (!module) return 0;
  for (const ResourceEntry& entry : module->resources) {
    base::Bytes resource = module->Data(entry);
    if (!entry.type.IsNumber()) continue;
    switch (static_cast<ResourceType>(entry.type.number())) {
      case ResourceType::kString:
        (void)ParseStringBlock(resource);
        if (entry.name.IsNumber() && entry.name.number() > 0) {
          (void)FindString(*module, static_cast<std::uint16_t>((entry.name.number() - 1) * 16 + 15));
        }
        break;
      case ResourceType::kDialog: (void)ParseDialogTemplate(resource); break;
      case ResourceType::kGroupIcon:
        if (entry.name.IsNumber()) (void)FindIcon(*module, entry.name);
        break;
      case ResourceType::kIcon: (void)DecodeIconImage(resource); break;
      case ResourceType::kVersion:
        (void)VerQueryFixedFileInfo(resource);
        (void)VerQueryValue(resource, "\\StringFileInfo\\040904E4\\FileVersion");
        break;
      default: break;
    }
  }
  return 0;
}
