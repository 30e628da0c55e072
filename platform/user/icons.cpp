// LoadIcon over the module registry.
#include "platform/user/icons.h"

#include "platform/gdi/gdi_objects.h"

namespace platform::user {

// Turns a module's icon resource, requested at 32 pixels, into a GDI icon; a failed load comes
// back as an empty handle.
gdi::HICON LoadIcon(module::ModuleHandle module, std::uint16_t id) {
  auto image = module::LoadIconImage(module, id, 32);
  if (!image) return gdi::HICON{};
  return gdi::CreateIconFromImage({image.value().width, image.value().height, image.value().pixels});
}

}  // namespace platform::user
