/*
 * Reaches the module's exports by name, through the library loaded at construction; a missing
 * module or export gives E_FAIL instead of a call through null.
 */
#include "support/component.h"

namespace pellix::test {

namespace {
using GetClassObject = decltype(&DllGetClassObject);
using NoArguments = decltype(&DllCanUnloadNow);

// The pointer type comes from DllCanUnloadNow, so `name` must be an export that takes no arguments
// and returns an HRESULT.
HRESULT callEntry(const LoadedLibrary& module, const char* name) {
  const auto entry = module.function<NoArguments>(name);
  return entry != nullptr ? entry() : E_FAIL;
}
}  // namespace

Component::Component() : module_(pellixModulePath()) {}

HRESULT Component::getClassObject(REFCLSID clsid, REFIID iid, void** object) const {
  const auto entry = module_.function<GetClassObject>("DllGetClassObject");
  return entry != nullptr ? entry(clsid, iid, object) : E_FAIL;
}

HRESULT Component::canUnloadNow() const { return callEntry(module_, "DllCanUnloadNow"); }
HRESULT Component::registerServer() const { return callEntry(module_, "DllRegisterServer"); }
HRESULT Component::unregisterServer() const { return callEntry(module_, "DllUnregisterServer"); }

}  // namespace pellix::test
