/*
 * Loads the module with LoadLibraryA and finds its functions with GetProcAddress; after a failed
 * load the handle is null, every lookup gives null and nothing is freed.
 */
#include <windows.h>

#include "support/library_loader.h"

namespace pellix::test {

LoadedLibrary::LoadedLibrary(const std::string& path) : handle_(LoadLibraryA(path.c_str())) {}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* LoadedLibrary::symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                 : nullptr;
}

std::string pellixModulePath() { return "pellix.dll"; }  // beside the test program

}  // namespace pellix::test
