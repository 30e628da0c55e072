// The X functions' entry points and the loader that binds them.
//
// Each entry point is a jump through one slot of a table; until the libraries are loaded, every
// slot leads to NotLoaded(), which says so and stops the program. Once bound, the table is made
// read-only, so that no stray write can redirect a call.
#include "platform/display/fltk/x_libraries.h"

#ifdef UQARN_X11_LINKED

namespace platform::display::fltk {

bool LoadXLibraries() { return true; }

const std::string& XLibrariesError() {
  static const std::string none;
  return none;
}

}  // namespace platform::display::fltk

#else

#include <dlfcn.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

#define UQARN_X_ENTRY(index, name, library)
#include "x_entry_points.inc"
#undef UQARN_X_ENTRY

namespace {

constexpr const char* kLibraries[] = {
#define UQARN_X_LIBRARY(soname) soname,
#include "x_libraries.inc"
#undef UQARN_X_LIBRARY
};
constexpr int kLibraryCount = sizeof(kLibraries) / sizeof(kLibraries[0]);

struct Entry {
  const char* name;
  int library;  // index into kLibraries
};
constexpr Entry kEntries[] = {
#define UQARN_X_ENTRY(index, name, library) {#name, library},
#include "x_entry_points.inc"
#undef UQARN_X_ENTRY
};
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == UQARN_X_ENTRY_COUNT);

constexpr std::size_t kPage = 4096;

// The slots, on pages of their own so that they can be made read-only once bound.
struct alignas(kPage) Slots {
  void* slot[UQARN_X_ENTRY_COUNT];
};

[[noreturn]] void NotLoaded() {
  std::fputs("uqarn: an X function was called before the X libraries were loaded\n", stderr);
  std::abort();
}

}  // namespace

// The table that the entry points jump through; named in their assembly, so of C linkage.
extern "C" {
__attribute__((visibility("hidden"))) Slots uqarn_x_slots;
}

namespace {

struct FillSlots {
  FillSlots() {
    for (void*& slot : uqarn_x_slots.slot) slot = reinterpret_cast<void*>(&NotLoaded);
  }
} fillSlots;

// One entry point: the function's own name, a jump through its slot. Each in a section of its own,
// so that the link keeps only those that are called.
#define UQARN_X_STRINGIFY(text) #text
#define UQARN_X_ENTRY(index, name, library)                                                     \
  __asm__(".section .text.uqarn_x." #name ",\"ax\",@progbits\n"                                 \
          ".globl " #name "\n"                                                                  \
          ".type " #name ",@function\n"                                                         \
          ".p2align 3\n" #name ":\n"                                                            \
          "jmp *uqarn_x_slots+8*" UQARN_X_STRINGIFY(index) "(%rip)\n"                           \
          ".size " #name ",.-" #name "\n"                                                       \
          ".previous\n");
#include "x_entry_points.inc"
#undef UQARN_X_ENTRY

std::string gError;

bool Load() {
  void* handles[kLibraryCount] = {};
  for (int i = 0; i < kLibraryCount; ++i) {
    // Kept for the life of the program: the toolkit holds on to their functions.
    handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      gError = why ? why : kLibraries[i];
      return false;
    }
  }
  Slots bound{};
  for (int i = 0; i < UQARN_X_ENTRY_COUNT; ++i) {
    bound.slot[i] = dlsym(handles[kEntries[i].library], kEntries[i].name);
    if (!bound.slot[i]) {
      gError = std::string(kLibraries[kEntries[i].library]) + " has no " + kEntries[i].name;
      return false;
    }
  }
  uqarn_x_slots = bound;
  mprotect(&uqarn_x_slots, sizeof(uqarn_x_slots), PROT_READ);
  return true;
}

}  // namespace

namespace platform::display::fltk {

bool LoadXLibraries() {
  static const bool loaded = Load();
  return loaded;
}

const std::string& XLibrariesError() { return gError; }

}  // namespace platform::display::fltk

#endif
