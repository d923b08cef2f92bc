#pragma once
// Registration of the component from its registration script (resources/pellix.rgs), in
// the syntax of ATL's registrar: read into a table of registry trees and values, applied by
// one loop and removed again tree by tree.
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
  std::vector<platform::OleString>
      trees;  // replaced whole on registration, removed on unregistration
  std::vector<RegistryValue> values;
};

// Each %NAME% of a name or text is replaced by the text paired with NAME (after the script
// is split into words, so a replacement may hold spaces and quotes).
using Replacements = std::vector<std::pair<std::string, platform::OleString>>;

// The entries of a script of HKCR blocks:
//   HKCR { NoRemove CLSID { ForceRemove %CLSID% = s 'Class' { InprocServer32 = s '%MODULE%'
//     { val ThreadingModel = s 'Apartment' } } } }
// Words are separated by white space; a name is a word or a 'quoted text' ('' is a quote),
// data is always quoted; keywords ignore case. A ForceRemove key is a tree: registration
// replaces it whole and unregistration removes it whole, so every value (a key's default
// value, `= s`, or a named one, `val`) must lie inside one. Outside trees a key must be
// NoRemove (it is only the path to the trees below it), inside them it must not be, and
// every key there holds a value, its own or one below it (keys are made by their values).
// Only text values (s) are written. nullopt for a script that breaks any of this, names an
// unknown %NAME%, or nests deeper than a class needs.
std::optional<RegistrationEntries> parseRegistrationScript(std::string_view script,
                                                           const Replacements& replacements);

// DllRegisterServer and DllUnregisterServer (scope machine) and DllInstall (either scope):
// the module's own script with %MODULE%, %CLSID% and %LIBID% filled in, applied to the
// scope's classes, and the type library. A registration that fails part way removes what it
// wrote.
HRESULT registerServer(platform::RegistrationScope scope) noexcept;
HRESULT unregisterServer(platform::RegistrationScope scope) noexcept;

// The scope a DllInstall command line names: "user", or "machine", or none at all (null or
// empty) for the machine, as regsvr32 /i passes it; case is ignored. nullopt for any other.
std::optional<platform::RegistrationScope> installScope(const OLECHAR* commandLine);

}  // namespace pellix::com
