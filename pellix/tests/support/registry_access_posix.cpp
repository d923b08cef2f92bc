#include <unistd.h>

#include <climits>

#include "com_runtime/registry.h"
#include "com_runtime/text_coding.h"
#include "pellix/entry_points.h"
#include "support/registry_access.h"

namespace pellix::test {

// The module's entry points are linked into this program with its core.
HRESULT registerComponent() { return DllRegisterServer(); }
HRESULT unregisterComponent() { return DllUnregisterServer(); }

std::u16string componentPath() {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return text::fromUtf8(std::string_view(path, length > 0 ? static_cast<std::size_t>(length) : 0));
}

bool registryKeyExists(std::u16string_view key) { return registry::keyExists(key); }

std::optional<std::u16string> registryValue(std::u16string_view key, std::u16string_view name) {
  return registry::value(key, name);
}

bool setRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string_view data) {
  registry::setValue(key, name, data);
  return true;
}

void deleteRegistryTree(std::u16string_view key) { registry::deleteTree(key); }

}  // namespace pellix::test
