# libsodium, linked statically (like everything the tool and the runtime carry): Ed25519 and
# BLAKE2b for signatures (signature/), SHA-256 for the companion library's digest (fs/).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED libsodium)
find_library(SODIUM_STATIC NAMES libsodium.a REQUIRED)
add_library(uqarn_sodium INTERFACE)
target_link_libraries(uqarn_sodium INTERFACE ${SODIUM_STATIC})
target_include_directories(uqarn_sodium SYSTEM INTERFACE ${SODIUM_INCLUDE_DIRS})
