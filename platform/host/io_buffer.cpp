#include "platform/host/io_buffer.h"

#include <cstring>
#include <new>

namespace platform::host {

namespace {
constexpr std::align_val_t kPageAlignment{4096};
}

void IoBufferDeleter::operator()(std::uint8_t* block) const noexcept {
  ::operator delete[](block, kPageAlignment);
}

IoBuffer MakeIoBuffer(std::size_t size) {
  auto* block = static_cast<std::uint8_t*>(::operator new[](size, kPageAlignment, std::nothrow));
  if (block != nullptr) std::memset(block, 0, size);
  return IoBuffer(block);
}

}  // namespace platform::host
