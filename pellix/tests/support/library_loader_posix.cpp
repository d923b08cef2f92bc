/*
 * Loads the module with dlopen, binding its functions at once, so that an unresolved one fails the
 * load and leaves the handle null.
 */
#include <dlfcn.h>

#include "support/library_loader.h"

namespace pellix::test {

LoadedLibrary::LoadedLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

LoadedLibrary::~LoadedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* LoadedLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

std::string pellixModulePath() { return PELLIX_MODULE_PATH; }

}  // namespace pellix::test
