// Windows: COM activation of the registered class inside an apartment.
#include "support/component.h"

namespace pellix::test {

Apartment::Apartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

Apartment::~Apartment() {
  if (entered_) CoUninitialize();
}

HRESULT Component::create(IUnknown* outer, REFIID iid, void** object) const {
  return CoCreateInstance(CLSID_PellixCom, outer, CLSCTX_INPROC_SERVER, iid, object);
}

}  // namespace pellix::test
