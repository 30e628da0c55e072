// The SHA-256 of the companion library built together with this runtime. The runtime loads a
// library named UQARN32.DLL only when its bytes have this digest: no loader opens a damaged shared
// object safely, and any other library is not the one the runtime was made to work with.
#pragma once

#include <array>
#include <cstdint>

namespace companion {

// Computed by the build from the library itself (companion/write_digest.cmake).
extern const std::array<std::uint8_t, 32> kBuiltDigest;

}  // namespace companion
