// The module registry and the services on it.
#include "platform/module/module_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/module/string_table.h"

namespace platform::module {
namespace {

// NE tables are addressed with 16-bit offsets; language libraries are a few kilobytes. A file past
// this size is not read into memory at all.
constexpr std::uintmax_t kMaxModuleSize = 64u << 20;

// Keeps the process's table of loaded NE modules and hands out 16-bit handles to them. Load and
// RegisterProgramInstance both go through Add, which parses the bytes and stores the entry under a
// fresh handle, or records lastError_ and returns an error code in place of a handle. Load shares
// one entry between repeated loads of a file and Free counts them down. The free functions at the
// end act on a single global registry and resolve a handle through Find before reading strings,
// dialogs or icons.
constexpr std::uint16_t kFirstHandle = 0x1000;
constexpr std::uint16_t kHandleStep = 8;  // like the selectors that 16-bit handles were

}  // namespace

// Holds a file's bytes beside the module parsed from them, so that both live until the entry is
// erased. The use count starts at 1 for the load that created it.
struct ModuleRegistry::Loaded {
  std::vector<std::uint8_t> owned;  // empty for the program instance, whose bytes are static
  NeModule module;
  std::string key;  // canonical host path; empty when not loaded from a file
  int uses = 1;
};

ModuleRegistry::ModuleRegistry() : nextHandle_(kFirstHandle) {}
ModuleRegistry::~ModuleRegistry() = default;

ModuleHandle ModuleRegistry::NextHandle() {
  for (;;) {
    std::uint16_t candidate = nextHandle_;
    // Advances even when the candidate is taken, and wraps from 0xFFF8 to 0x1000 before the 16-bit
    // value can overflow. A freed handle is therefore not given out again until the counter comes
    // round.
    nextHandle_ = nextHandle_ >= 0xFFF8 ? kFirstHandle : static_cast<std::uint16_t>(nextHandle_ + kHandleStep);
    if (!modules_.contains(candidate)) return ModuleHandle{candidate};
  }
}

ModuleHandle ModuleRegistry::Add(std::unique_ptr<Loaded> loaded, base::Bytes bytes, const std::string& name) {
  auto parsed = ParseNeModule(bytes);
  if (!parsed) {
    lastError_ = name + ": " + parsed.error();
    // The handle itself carries the failure, with 32-bit images told apart from other unusable
    // files. Nothing has been added to the table at this point, and `loaded` is destroyed on
    // return.
    return IdentifyExecutable(bytes) == ExecutableKind::kPe ? kLoadWin32Image : kLoadInvalidModule;
  }
  loaded->module = std::move(parsed).value();
  ModuleHandle handle = NextHandle();
  modules_.emplace(handle.value, std::move(loaded));
  return handle;
}

ModuleHandle ModuleRegistry::Load(const std::filesystem::path& hostPath) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(hostPath, ec);
  // The canonical path makes different spellings of one file share an entry; if it cannot be
  // formed, the path as given serves as the key.
  std::string key = ec ? hostPath.string() : canonical.string();
  for (auto& [value, loaded] : modules_) {
    // The program instance has an empty key and must not match here. A match only raises the
    // count, so the file is not read again.
    if (!loaded->key.empty() && loaded->key == key) {
      ++loaded->uses;
      return ModuleHandle{value};
    }
  }

  std::uintmax_t size = 0;
  if (std::filesystem::is_regular_file(hostPath, ec)) size = std::filesystem::file_size(hostPath, ec);
  // C's streams rather than C++'s: the runtime carries no iostreams (and their locales).
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(hostPath.c_str(), "rb"), &std::fclose);
  // On POSIX systems fopen can succeed on a directory, so an open stream alone does not prove that
  // there is a file to read.
  if (ec || !in || !std::filesystem::is_regular_file(hostPath, ec)) {
    lastError_ = hostPath.string() + ": cannot open";
    return kLoadFileNotFound;
  }
  if (size > kMaxModuleSize) {
    lastError_ = hostPath.string() + ": too large to be a module";
    return kLoadOutOfMemory;
  }
  auto loaded = std::make_unique<Loaded>();
  loaded->owned.resize(static_cast<std::size_t>(size));
  // A short read, for instance because the file shrank after its size was taken, counts as a
  // failure, so a partly filled buffer is never parsed.
  if (std::fread(loaded->owned.data(), 1, loaded->owned.size(), in.get()) != loaded->owned.size()) {
    lastError_ = hostPath.string() + ": cannot read";
    return kLoadFileNotFound;
  }
  loaded->key = key;
  // Taken before the move. Moving the unique_ptr leaves the Loaded object where it is on the heap,
  // so this view stays valid inside Add.
  base::Bytes bytes(loaded->owned);
  return Add(std::move(loaded), bytes, hostPath.string());
}

bool ModuleRegistry::Free(ModuleHandle handle) {
  auto it = modules_.find(handle.value);
  if (it == modules_.end()) return false;
  // The program instance is not counted: freeing it succeeds but leaves it in place. Other modules
  // go when their count reaches 0, so a file loaded twice needs two calls.
  if (handle == programInstance_) return true;
  if (--it->second->uses == 0) modules_.erase(it);
  return true;
}

ModuleHandle ModuleRegistry::RegisterProgramInstance(base::Bytes bytes) {
  ModuleHandle handle = Add(std::make_unique<Loaded>(), bytes, "program instance");
  if (!handle.IsModule()) return handle;
  // The old instance is erased only once the new one has parsed, so a failed registration leaves
  // the former one in use. The bytes are not copied here and remain the caller's.
  if (programInstance_.IsModule()) modules_.erase(programInstance_.value);
  programInstance_ = handle;
  return handle;
}

// The pointer refers into the table's entry and dangles once that module is erased by Free, Reset
// or a new program instance.
const NeModule* ModuleRegistry::Find(ModuleHandle handle) const {
  auto it = modules_.find(handle.value);
  return it == modules_.end() ? nullptr : &it->second->module;
}

void ModuleRegistry::Reset() {
  modules_.clear();
  // Numbering restarts, so a handle kept from before the reset may later name a different module.
  nextHandle_ = kFirstHandle;
  programInstance_ = ModuleHandle{};
  lastError_.clear();
}

namespace {
// The one registry of the process, as the 16-bit system has one module table.
ModuleRegistry theModules;
}  // namespace

ModuleRegistry& Modules() { return theModules; }
ModuleHandle LoadLibrary(const std::filesystem::path& hostPath) { return theModules.Load(hostPath); }
void FreeLibrary(ModuleHandle module) { theModules.Free(module); }
ModuleHandle ProgramInstance() { return theModules.ProgramInstance(); }
const std::string& LastLoadError() { return theModules.LastError(); }

int LoadString(ModuleHandle module, std::uint16_t id, std::span<char> buffer) {
  if (buffer.empty()) return 0;
  std::optional<std::string> text;
  if (const NeModule* found = theModules.Find(module)) text = FindString(*found, id);
  // One byte is reserved for the terminator: "Hello" in a 5-byte buffer becomes "Hell" and returns
  // 4. An unknown module or id yields an empty string and 0.
  std::size_t count = text ? std::min(text->size(), buffer.size() - 1) : 0;
  if (count != 0) std::memcpy(buffer.data(), text->data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

int LoadString(ModuleHandle module, std::uint16_t id, char* buffer, int size) {
  // A negative size must stop here, as the cast to size_t would turn it into a huge length.
  if (buffer == nullptr || size <= 0) return 0;
  return LoadString(module, id, std::span<char>(buffer, static_cast<std::size_t>(size)));
}

base::Result<DialogTemplate> LoadDialogTemplate(ModuleHandle module, const ResourceId& id) {
  const NeModule* found = theModules.Find(module);
  if (found == nullptr) return base::Error{"not a loaded module"};
  return FindDialogTemplate(*found, id);
}

base::Result<IconImage> LoadIconImage(ModuleHandle module, const ResourceId& id, int size) {
  const NeModule* found = theModules.Find(module);
  if (found == nullptr) return base::Error{"not a loaded module"};
  return FindIcon(*found, id, size);
}

}  // namespace platform::module
