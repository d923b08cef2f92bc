// Linux: no activation service; the class factory comes from the module itself.
#include "support/component.h"

namespace pellix::test {

Apartment::Apartment() = default;
Apartment::~Apartment() = default;

HRESULT Component::create(IUnknown* outer, REFIID iid, void** object) const {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT result =
      getClassObject(CLSID_PellixCom, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result)) return result;
  result = factory->CreateInstance(outer, iid, object);
  factory->Release();
  return result;
}

}  // namespace pellix::test
