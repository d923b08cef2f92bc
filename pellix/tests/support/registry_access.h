#pragma once
// HKEY_CLASSES_ROOT as the registration tests see it, and the registration of the component
// into it. Windows: the system's registry, registration by regsvr32. Linux: the process's
// in-process registry, registration by the entry points linked into the test program.
#include <optional>
#include <string>
#include <string_view>

#include "pellix/com_base.h"

namespace pellix::test {

HRESULT registerComponent();
HRESULT unregisterComponent();
// The module path that registration writes.
std::u16string componentPath();

bool registryKeyExists(std::u16string_view key);
// A text value; an empty name is the key's default value.
std::optional<std::u16string> registryValue(std::u16string_view key, std::u16string_view name);
bool setRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string_view data);
void deleteRegistryTree(std::u16string_view key);

}  // namespace pellix::test
