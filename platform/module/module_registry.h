// Loaded modules and the services that read them: LoadLibrary, FreeLibrary, LoadString, and the
// lookups of dialog templates and icons that the window system builds on.
//
// A module handle above 32 names a loaded module; LoadLibrary returns 32 or less, one of the 16-bit
// system's error codes, for anything it cannot serve. Modules are loaded whole into memory, parsed
// and checked once; the lookups then read only the resource they need. The program's own resources
// are registered from bytes built into the executable and are reached through ProgramInstance().
//
// This layer takes host paths. The DOS-path LoadLibrary that the system calls is the file system
// stand-in's, built on LoadLibrary(std::filesystem::path).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/module/dialog_template.h"
#include "platform/module/icon.h"
#include "platform/module/ne_module.h"

namespace platform::module {

struct ModuleHandle {
  std::uint16_t value = 0;
  // True for a loaded module's handle; false for LoadLibrary's error codes.
  constexpr bool IsModule() const { return value > 32; }
  friend constexpr bool operator==(ModuleHandle, ModuleHandle) = default;
};

// LoadLibrary's failure codes, with the 16-bit system's values.
inline constexpr ModuleHandle kLoadOutOfMemory{8};     // the file is too large to be a module
inline constexpr ModuleHandle kLoadFileNotFound{2};    // the file cannot be opened
inline constexpr ModuleHandle kLoadInvalidModule{11};  // not an NE module, or a malformed one
inline constexpr ModuleHandle kLoadWin32Image{21};     // a PE image: a 32-bit module, not ours to load

// The process-wide set of loaded modules. The functions below work on Modules(); tests may make
// registries of their own or Reset() this one.
class ModuleRegistry {
 public:
  ModuleRegistry();
  ~ModuleRegistry();
  ModuleRegistry(const ModuleRegistry&) = delete;
  ModuleRegistry& operator=(const ModuleRegistry&) = delete;

  // Loads the module in a host file. Loading a file that is already loaded returns its handle
  // again and counts one more use.
  ModuleHandle Load(const std::filesystem::path& hostPath);
  // Counts one use less; the module goes away with its last use. False for an unknown handle.
  // The program instance is never unloaded.
  bool Free(ModuleHandle handle);

  // Registers the executable's own resources; `bytes` must live as long as the registry (they are
  // built into the program). Returns the program instance, or an error code when the bytes are not
  // a module; registering again replaces the previous instance.
  ModuleHandle RegisterProgramInstance(base::Bytes bytes);
  // The program instance; its value is 0 until one is registered.
  ModuleHandle ProgramInstance() const { return programInstance_; }

  // The parsed module behind a handle; nullptr for anything but a loaded module.
  const NeModule* Find(ModuleHandle handle) const;
  // Why the last failed load failed ("english.ulg: resource 6/1 ends past the end of the file").
  const std::string& LastError() const { return lastError_; }

  // Unloads everything, the program instance included.
  void Reset();

 private:
  struct Loaded;
  ModuleHandle Add(std::unique_ptr<Loaded> loaded, base::Bytes bytes, const std::string& name);
  ModuleHandle NextHandle();

  std::map<std::uint16_t, std::unique_ptr<Loaded>> modules_;
  std::uint16_t nextHandle_;
  ModuleHandle programInstance_;
  std::string lastError_;
};

ModuleRegistry& Modules();

ModuleHandle LoadLibrary(const std::filesystem::path& hostPath);
void FreeLibrary(ModuleHandle module);
ModuleHandle ProgramInstance();
const std::string& LastLoadError();

// Loads string `id` of `module` into `buffer` as 16-bit Windows does: at most size - 1 characters
// and a NUL; returns the number of characters copied. A string the module does not have (or an
// invalid handle) loads as an empty text and returns 0. With an empty buffer nothing is written.
int LoadString(ModuleHandle module, std::uint16_t id, std::span<char> buffer);
int LoadString(ModuleHandle module, std::uint16_t id, char* buffer, int size);

// The module's dialog template `id`; fails when the handle, the template or its bytes are bad.
base::Result<DialogTemplate> LoadDialogTemplate(ModuleHandle module, const ResourceId& id);

// The module's icon `id` (a GROUP_ICON), its image best suited to `size` pixels decoded.
base::Result<IconImage> LoadIconImage(ModuleHandle module, const ResourceId& id, int size = 32);

}  // namespace platform::module
