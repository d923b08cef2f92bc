// The smallest C++ client, as the README shows it: reads how many spectra an SPC file holds.
#include <cstdio>

#include "pellix/pellix.h"        // IPellixCom and its identifiers' declarations
#include "pellix/pellix_idl_i.c"  // the identifiers, in one source file of the program

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the thread that creates and uses it
  IPellixCom* spc = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPellixCom,
                                reinterpret_cast<void**>(&spc));
  if (SUCCEEDED(hr)) {
    BSTR path = SysAllocString(argv[1]);
    long spectra = 0;
    hr = spc->OpenFile(path);
    if (SUCCEEDED(hr)) hr = spc->get_NoOfSpectra(&spectra);
    if (SUCCEEDED(hr)) std::printf("%ld spectra\n", spectra);
    SysFreeString(path);
    spc->Release();
  }
  IErrorInfo* info = nullptr;
  if (FAILED(hr) && GetErrorInfo(0, &info) == S_OK) {  // the component's message
    BSTR message = nullptr;
    info->GetDescription(&message);
    std::printf("failed: %ls\n", message);
    SysFreeString(message);
    info->Release();
  } else if (FAILED(hr)) {
    std::printf("failed: 0x%08lX\n", static_cast<unsigned long>(hr));
  }
  CoUninitialize();
  return FAILED(hr) ? 1 : 0;
}
