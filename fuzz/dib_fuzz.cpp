// Device-independent bits as hostile bytes: the first byte splits the input into the header with
// its colour table and the rows, the next eight choose the source rectangle and the scan lines.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/device_context.h"

namespace {

class Discard final : public platform::gdi::DrawTarget {
 public:
  void Draw(const platform::gdi::DrawOp&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::size_t split = static_cast<std::size_t>(data[0]) * 8;
  const auto small = [&](int i) { return static_cast<int>(static_cast<std::int8_t>(data[i])); };
  const std::span<const std::uint8_t> rest(data + 9, size - 9);
  const std::span<const std::uint8_t> info = rest.first(split < rest.size() ? split : rest.size());
  const std::span<const std::uint8_t> bits = rest.subspan(info.size());
  Discard target;
  const platform::gdi::HDC dc = platform::gdi::CreateDrawingContext(target);
  platform::gdi::SetDIBitsToDevice(dc, 0, 0, data[1] + 1, data[2] + 1, small(3), small(4), small(5), data[6],
                                   bits, info, data[7] & 1);
  platform::gdi::DeleteDrawingContext(dc);
  return 0;
}
