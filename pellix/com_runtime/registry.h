#pragma once
// The process's own registry, standing in for HKEY_CLASSES_ROOT: enough for the component
// to register itself and for ProgIDFromCLSID. Keys are paths separated by '\', compared
// without regard to ASCII case, as Windows compares them; values are texts, the empty name
// standing for a key's default value. Nothing outlives the process.
#include <optional>
#include <string>
#include <string_view>

namespace pellix::registry {

// Creates the key and every missing key above it, then sets the value.
void setValue(std::u16string_view key, std::u16string_view name, std::u16string_view data);
// Removes the key with all its values and every key below it; false when it did not exist.
bool deleteTree(std::u16string_view key);

bool keyExists(std::u16string_view key);
std::optional<std::u16string> value(std::u16string_view key, std::u16string_view name);

}  // namespace pellix::registry
