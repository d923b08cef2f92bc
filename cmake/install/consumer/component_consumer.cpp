// Writes a small SPC file of one spectrum, then opens it with a PellixCom object created
// through the installed module's class factory (Linux has no COM activation).
#include <cstdio>
#include <cstring>
#include <string>

#include "pellix/entry_points.h"
#include "pellix/pellix.h"
#include "pellix/pellix_idl_i.c"

namespace {

// The 512-byte header (float Y values, evenly spaced X from 100 to 300), one subheader and
// three values; both ends are little-endian.
bool writeSpc(const char* path) {
  unsigned char bytes[512 + 32 + 12] = {};
  const int points = 3, spectra = 1;
  const double first = 100, last = 300;
  const float values[] = {1, 4, 9};
  bytes[1] = 0x4B;
  bytes[3] = 0x80;
  std::memcpy(bytes + 4, &points, 4);
  std::memcpy(bytes + 8, &first, 8);
  std::memcpy(bytes + 16, &last, 8);
  std::memcpy(bytes + 24, &spectra, 4);
  bytes[28] = 13;
  bytes[29] = 4;
  bytes[512 + 1] = 0x80;
  std::memcpy(bytes + 512 + 32, values, sizeof values);
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !writeSpc(argv[1])) return 1;
  IClassFactory* factory = nullptr;
  if (DllGetClassObject(CLSID_PellixCom, IID_IClassFactory, reinterpret_cast<void**>(&factory)) !=
      S_OK)
    return 2;
  IPellixCom* object = nullptr;
  const HRESULT created =
      factory->CreateInstance(nullptr, IID_IPellixCom, reinterpret_cast<void**>(&object));
  factory->Release();
  if (created != S_OK) return 3;
  std::u16string path;
  for (const char* c = argv[1]; *c != '\0'; ++c)
    path += static_cast<char16_t>(*c);  // an ASCII path
  BSTR name = SysAllocString(path.c_str());
  LONG spectra = -1, points = -1;
  const bool read = object->OpenFile(name) == S_OK && object->get_NoOfSpectra(&spectra) == S_OK &&
                    object->GetNoOfPoints(0, &points) == S_OK;
  SysFreeString(name);
  object->Release();
  if (!read || spectra != 1 || points != 3) return 4;
  std::printf("component consumer: %d spectrum of %d points\n", static_cast<int>(spectra),
              static_cast<int>(points));
  return 0;
}
