// UI scripts as hostile text: the reader must end every input with a script or a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/display/ui_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = platform::display::ParseUiScript(text, "fuzz.uis");
  if (result.script) {
    for (const auto& step : result.script->steps) (void)step.Describe();
  }
  return 0;
}
