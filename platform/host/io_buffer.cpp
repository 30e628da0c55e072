/*
 * Allocates and frees byte blocks that start a page; both sides must use the same alignment, and a
 * failed allocation gives an empty buffer instead of throwing.
 */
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

IoBuffer MakeUnclearedIoBuffer(std::size_t size) {
  return IoBuffer(static_cast<std::uint8_t*>(::operator new[](size, kPageAlignment, std::nothrow)));
}

IoBuffer MakeIoBuffer(std::size_t size) {
  IoBuffer buffer = MakeUnclearedIoBuffer(size);
  // memset must not be given a null block.
  if (buffer) std::memset(buffer.get(), 0, size);
  return buffer;
}

}  // namespace platform::host
