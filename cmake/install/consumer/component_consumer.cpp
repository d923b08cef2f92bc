// Creates a PellixCom object through the installed module's class factory (Linux has no
// COM activation), fills it with one spectrum and saves it as the SPC file named.
#include <cstdio>
#include <string>

#include "com/interface.h"
#include "pellix_idl_i.c"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_PellixCom, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return 2;
  IPellixCom* object = nullptr;
  const HRESULT created = factory->CreateInstance(nullptr, IID_IPellixCom, reinterpret_cast<void**>(&object));
  factory->Release();
  if (created != S_OK) return 3;
  double x[] = {100, 200, 300};
  double y[] = {1, 4, 9};
  std::u16string path;
  for (const char* c = argv[1]; *c != '\0'; ++c) path += static_cast<char16_t>(*c);  // an ASCII path
  BSTR time = SysAllocString(u"9:30");
  BSTR date = SysAllocString(u"17/5/2024");
  BSTR name = SysAllocString(path.c_str());
  const bool saved = object->SetSpectrumData(1, 3, x, y, time, date, 0) == S_OK && object->SaveFile(name) == S_OK;
  LONG spectra = -1;
  object->get_NoOfSpectra(&spectra);
  SysFreeString(time);
  SysFreeString(date);
  SysFreeString(name);
  object->Release();
  if (!saved || spectra != 1) return 4;
  std::printf("component consumer: saved %s\n", argv[1]);
  return 0;
}
