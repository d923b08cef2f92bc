#pragma once
// The component as a client reaches it. Under Windows: registered, and created through COM
// activation (CoCreateInstance) inside an apartment. On Linux: through the module's own
// DllGetClassObject, as no activation service exists there. Either way the module's entry
// points can be called directly too.
#include "pellix/entry_points.h"
#include "pellix/pellix.h"
#include "support/library_loader.h"

namespace pellix::test {

// The calling thread's COM apartment for the lifetime of the object (nothing on Linux).
class Apartment {
 public:
  Apartment();
  ~Apartment();
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

 private:
  bool entered_ = false;
};

class Component {
 public:
  Component();

  bool loaded() const { return module_.loaded(); }

  // The module's entry points.
  HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** object) const;
  HRESULT canUnloadNow() const;
  HRESULT registerServer() const;
  HRESULT unregisterServer() const;

  // A new PellixCom, aggregated in `outer` when that is not null, as a client creates it.
  HRESULT create(IUnknown* outer, REFIID iid, void** object) const;

 private:
  LoadedLibrary module_;
};

}  // namespace pellix::test
