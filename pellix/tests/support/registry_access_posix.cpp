/*
 * Registers the component by calling the entry points linked into the program, and reads or
 * changes the result through the in-process registry. Each registry helper maps the tests' Classes
 * to the registry's own enum and passes the call on. Objects come from the linked class factory,
 * without a lookup in that registry.
 */
#include <unistd.h>

#include <climits>

#include "com_runtime/registry.h"
#include "com_runtime/text_coding.h"
#include "pellix/entry_points.h"
#include "pellix/pellix.h"
#include "support/registry_access.h"

namespace pellix::test {

namespace {
registry::Classes classesOf(Classes classes) {
  return classes == Classes::user ? registry::Classes::user : registry::Classes::machine;
}
}  // namespace

// The module's entry points are linked into this program with its core.
HRESULT registerComponent(Classes classes) {
  // The user's registration goes through DllInstall with the text that regsvr32 would pass on from
  // /i:user.
  return classes == Classes::user ? DllInstall(TRUE, u"user") : DllRegisterServer();
}
HRESULT unregisterComponent(Classes classes) {
  return classes == Classes::user ? DllInstall(FALSE, u"user") : DllUnregisterServer();
}
HRESULT callDllInstall(bool install, const char16_t* commandLine) {
  return DllInstall(install ? TRUE : FALSE, commandLine);
}

std::u16string componentPath() {
  char path[PATH_MAX] = {};
  // readlink adds no terminator and answers -1 on failure, so the text is built from the returned
  // length and a failure gives an empty path.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return text::fromUtf8(std::string_view(path, length > 0 ? static_cast<std::size_t>(length) : 0));
}

bool registryKeyExists(std::u16string_view key, Classes classes) {
  return registry::keyExists(classesOf(classes), key);
}

std::optional<std::u16string> registryValue(std::u16string_view key, std::u16string_view name,
                                            Classes classes) {
  return registry::value(classesOf(classes), key, name);
}

bool setRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string_view data,
                      Classes classes) {
  registry::setValue(classesOf(classes), key, name, data);
  return true;
}

void deleteRegistryTree(std::u16string_view key, Classes classes) {
  registry::deleteTree(classesOf(classes), key);
}

bool classesRootShowsUserClasses() { return true; }

HRESULT createRegisteredObject(REFIID iid, void** object) {
  IClassFactory* factory = nullptr;
  HRESULT result =
      DllGetClassObject(CLSID_PellixCom, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  result = factory->CreateInstance(nullptr, iid, object);
  // The factory serves this one call, so its reference is given back whether or not CreateInstance
  // succeeded.
  factory->Release();
  return result;
}

}  // namespace pellix::test
