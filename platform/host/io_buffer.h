// Buffers that file data is read into.
//
// The kernel copies file data fastest into a destination that starts a page or lies at least 32
// bytes into one. A destination a few bytes past a page boundary makes every store alias the load
// at the same offset of the source page, and on this project's machines that made 64 KiB reads
// from the page cache four times slower. Every buffer the program reads files into in large
// pieces therefore starts a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::host {

struct IoBufferDeleter {
  void operator()(std::uint8_t* block) const noexcept;
};
using IoBuffer = std::unique_ptr<std::uint8_t[], IoBufferDeleter>;

// `size` zero bytes starting a page; empty when there is no memory for them.
IoBuffer MakeIoBuffer(std::size_t size);

// The same without clearing, for a buffer that is always written before it is read: its pages
// become resident only as they are first filled, so room that a run never needs costs neither
// memory nor page faults.
IoBuffer MakeUnclearedIoBuffer(std::size_t size);

}  // namespace platform::host
