#include <gtest/gtest.h>

#include "com_base.h"
#include "support/library_loader.h"

namespace pellix::test {
namespace {

using GetClassObject = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, void**);
using NoArguments = HRESULT(STDMETHODCALLTYPE*)();

TEST(Module, LoadsAndExportsItsEntryPoints) {
  LoadedLibrary module(pellixModulePath());
  ASSERT_TRUE(module.loaded());
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
    EXPECT_NE(module.symbol(name), nullptr) << name;
  }
  auto canUnload = module.function<NoArguments>("DllCanUnloadNow");
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
}  // namespace pellix::test
