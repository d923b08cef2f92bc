#pragma once
// Registration of the component from its registration script (pellix.rgs): a table of
// registry trees and values, applied by one loop and removed again tree by tree.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com_platform.h"

namespace pellix::com {

struct RegistryValue {
  platform::OleString key;
  platform::OleString name;  // empty: the key's default value
  platform::OleString data;
};

struct RegistrationEntries {
  std::vector<platform::OleString> trees;  // replaced whole on registration, removed on unregistration
  std::vector<RegistryValue> values;
};

// Each %NAME% of the script is replaced by the text paired with NAME.
using Replacements = std::vector<std::pair<std::string, platform::OleString>>;

// The entries of a script; nullopt when a line is malformed, names an unknown %NAME%, or
// sets a value outside every tree (unregistration could not remove it).
std::optional<RegistrationEntries> parseRegistrationScript(std::string_view script, const Replacements& replacements);

// DllRegisterServer and DllUnregisterServer: the module's own script with %MODULE%, %CLSID%
// and %LIBID% filled in, and the type library. A registration that fails part way removes
// what it wrote.
HRESULT registerServer() noexcept;
HRESULT unregisterServer() noexcept;

}  // namespace pellix::com
