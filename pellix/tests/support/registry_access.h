#pragma once
// The classes registry as the registration tests see it, and the registration of the
// component into it. Windows: the system's registry, registration by regsvr32. Linux: the
// process's in-process registry, registration by the entry points linked into the test
// program.
#include <optional>
#include <string>
#include <string_view>

#include "pellix/com_base.h"

namespace pellix::test {

// Whose classes: every user's (on Windows HKEY_LOCAL_MACHINE\Software\Classes, where
// HKEY_CLASSES_ROOT puts what is written to it) or the calling user's own
// (HKEY_CURRENT_USER\Software\Classes), each read apart from the other.
enum class Classes { machine, user };

// regsvr32 [/u] for the machine, regsvr32 [/u] /n /i:user for the user.
HRESULT registerComponent(Classes classes = Classes::machine);
HRESULT unregisterComponent(Classes classes = Classes::machine);
// The module's DllInstall, called directly.
HRESULT callDllInstall(bool install, const char16_t* commandLine);
// The module path that registration writes.
std::u16string componentPath();

bool registryKeyExists(std::u16string_view key, Classes classes = Classes::machine);
// A text value; an empty name is the key's default value.
std::optional<std::u16string> registryValue(std::u16string_view key, std::u16string_view name,
                                            Classes classes = Classes::machine);
bool setRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string_view data,
                      Classes classes = Classes::machine);
void deleteRegistryTree(std::u16string_view key, Classes classes = Classes::machine);

// Whether HKEY_CLASSES_ROOT, where COM looks classes up, shows the user's classes over the
// machine's, as Windows' does (and the in-process registry's). Wine's shows the machine's
// alone.
bool classesRootShowsUserClasses();
// A new object of the registered class as a client creates it: on Windows by CoCreateInstance,
// on Linux from the class factory of the entry points linked in.
HRESULT createRegisteredObject(REFIID iid, void** object);

}  // namespace pellix::test
