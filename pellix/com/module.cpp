// The module's entry points and its one class factory.
#include "com/module.h"

#include <atomic>

#include "com/pellix_com.h"
#include "com/registrar.h"
#include "pellix/entry_points.h"
#include "pellix/pellix.h"

namespace pellix::com {

namespace {

std::atomic<long> moduleLocks{0};

// A static object: its reference count does not govern its life, LockServer keeps the
// module loaded.
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // An aggregating caller must ask for the inner object's own IUnknown.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return CPellixCom::create(outer, iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      lockModule();
    } else {
      unlockModule();
    }
    return S_OK;
  }
};

ClassFactory classFactory;

}  // namespace

void lockModule() noexcept { ++moduleLocks; }
void unlockModule() noexcept { --moduleLocks; }

}  // namespace pellix::com

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_PellixCom)) return CLASS_E_CLASSNOTAVAILABLE;
  return pellix::com::classFactory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() { return pellix::com::moduleLocks.load() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  return pellix::com::registerServer(pellix::com::platform::RegistrationScope::machine);
}

STDAPI DllUnregisterServer() {
  return pellix::com::unregisterServer(pellix::com::platform::RegistrationScope::machine);
}

// regsvr32 /n /i:user calls it to register for the calling user alone, /u /n /i:user to
// unregister so; a command line that names no scope changes nothing.
STDAPI DllInstall(BOOL install, LPCOLESTR commandLine) {
  const auto scope = pellix::com::installScope(commandLine);
  if (!scope) return E_INVALIDARG;
  return install ? pellix::com::registerServer(*scope) : pellix::com::unregisterServer(*scope);
}
