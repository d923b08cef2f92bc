// Creates a PellixCom object through the installed module's class factory (Linux has no
// COM activation) and asks it for its number of spectra.
#include <cstdio>

#include "com/interface.h"
#include "pellix_idl_i.c"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);

int main() {
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_PellixCom, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return 1;
  IPellixCom* object = nullptr;
  const HRESULT created = factory->CreateInstance(nullptr, IID_IPellixCom, reinterpret_cast<void**>(&object));
  factory->Release();
  if (created != S_OK) return 2;
  LONG spectra = -1;
  const HRESULT counted = object->get_NoOfSpectra(&spectra);
  object->Release();
  if (counted != S_OK || spectra != 0) return 3;
  std::printf("component consumer: %d spectra\n", static_cast<int>(spectra));
  return 0;
}
