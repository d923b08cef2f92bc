#pragma once
// The process's own registry, standing in for the system's classes: the machine's (what
// HKEY_CLASSES_ROOT writes to) and the calling user's (HKEY_CURRENT_USER\Software\Classes),
// enough for the component to register itself either way and for ProgIDFromCLSID. Keys are
// paths separated by '\', compared without regard to ASCII case, as Windows compares them;
// values are texts, the empty name standing for a key's default value. Nothing outlives the
// process.
#include <optional>
#include <string>
#include <string_view>

namespace pellix::registry {

enum class Classes { machine, user };

// Creates the key and every missing key above it, then sets the value.
void setValue(Classes classes, std::u16string_view key, std::u16string_view name,
              std::u16string_view data);
// Removes the key with all its values and every key below it; false when it did not exist.
bool deleteTree(Classes classes, std::u16string_view key);

bool keyExists(Classes classes, std::u16string_view key);
std::optional<std::u16string> value(Classes classes, std::u16string_view key,
                                    std::u16string_view name);
// A value as HKEY_CLASSES_ROOT reads it: the user's where the user's classes hold the key,
// else the machine's.
std::optional<std::u16string> classesRootValue(std::u16string_view key, std::u16string_view name);

}  // namespace pellix::registry
