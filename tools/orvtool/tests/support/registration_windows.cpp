// The module's own entry points register it, as regsvr32 would.
#include <objbase.h>
#include <windows.h>

#include "support/registration.h"

namespace orvtool::test {

namespace {

using EntryPoint = HRESULT(__stdcall*)();

// Loads the module afresh for each call and frees it afterwards, so nothing is held between set-up
// and tear-down. A missing module or entry point gives E_FAIL.
HRESULT callEntry(const char* name) {
  // Only a successful CoInitializeEx, S_FALSE included, may be balanced by CoUninitialize.
  const bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  HMODULE module = LoadLibraryA("pellix.dll");
  if (module == nullptr) {
    if (entered) CoUninitialize();
    return E_FAIL;
  }
  auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  const HRESULT result = entry != nullptr ? entry() : E_FAIL;
  FreeLibrary(module);
  if (entered) CoUninitialize();
  return result;
}

}  // namespace

void ComponentRegistration::SetUp() { ASSERT_EQ(callEntry("DllRegisterServer"), S_OK); }
void ComponentRegistration::TearDown() { EXPECT_EQ(callEntry("DllUnregisterServer"), S_OK); }

}  // namespace orvtool::test
