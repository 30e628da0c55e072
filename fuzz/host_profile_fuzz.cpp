// The host profile parser and the DOS name rules on arbitrary bytes: never a crash, and every
// accepted profile and every alias obey their own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dosfs/ansi.h"
#include "platform/dosfs/dos_path.h"
#include "platform/dosfs/short_name.h"
#include "platform/host/host_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = platform::host::ParseProfileText(text, "/fuzz/host.ini");
  if (!result.profile && result.error.rfind("/fuzz/host.ini:", 0) != 0) std::abort();

  // The same bytes as a host name and as a DOS path.
  const std::string alias = platform::dosfs::ShortNameOf(text);
  if (!platform::dosfs::IsShortName(alias)) std::abort();
  if (const auto ansi = platform::dosfs::Utf8ToAnsi(text)) {
    if (platform::dosfs::AnsiToUtf8(*ansi) != text) std::abort();
  }
  if (const auto path = platform::dosfs::ParseDosPath(text)) {
    for (const std::string& part : path->components) {
      if (part.empty() || part == "." || part == "..") std::abort();
    }
  }
  platform::dosfs::WildcardMatch(text.substr(0, size / 2), text.substr(size / 2));
  return 0;
}
