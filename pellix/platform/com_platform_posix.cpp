// The COM shell's system services on Linux, over the in-process stand-ins.
#include "platform/com_platform.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "com_runtime/registry.h"
#include "com_runtime/text_coding.h"
#include "registration_script.inc"  // kRegistrationScript, made from the script at configure time

namespace pellix::com::platform {

namespace {
const char kModuleMarker = 0;  // an address inside this module

registry::Classes classesOf(RegistrationScope scope) {
  return scope == RegistrationScope::user ? registry::Classes::user : registry::Classes::machine;
}
}  // namespace

std::string narrow(BSTR text, TextKind kind) {
  // A path that names no file is the empty one, which no file has.
  if (kind == TextKind::path) return pathName(text).value_or(std::string());
  return text::toWindows1252(std::u16string_view(text != nullptr ? text : u"", SysStringLen(text)));
}

std::optional<std::string> pathName(BSTR text) {
  return text::toFileName(std::u16string_view(text != nullptr ? text : u"", SysStringLen(text)));
}

BSTR widen(std::string_view text, TextKind kind) {
  const std::u16string wide =
      kind == TextKind::path ? text::fromFileName(text) : text::fromWindows1252(text);
  BSTR result = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (result == nullptr) throw std::bad_alloc();
  return result;
}

OleString modulePath() {
  // The loader is asked which module contains the marker's address, which gives this library's
  // file rather than the host program's.
  Dl_info info{};
  if (dladdr(&kModuleMarker, &info) == 0 || info.dli_fname == nullptr) return {};
  // With a null buffer realpath allocates the result with malloc, hence std::free as the deleter.
  // When it cannot resolve the name, the name the loader recorded is returned instead.
  const std::unique_ptr<char, decltype(&std::free)> full(realpath(info.dli_fname, nullptr),
                                                         &std::free);
  return text::fromUtf8(full != nullptr ? full.get() : info.dli_fname);
}

std::string registrationScript() { return kRegistrationScript; }

HRESULT setRegistryValue(RegistrationScope scope, const OleString& key, const OleString& name,
                         const OleString& data) {
  // Running out of memory becomes an HRESULT here, as callers expect a status; any other exception
  // still passes through.
  try {
    registry::setValue(classesOf(scope), key, name, data);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Follows the same rule as setRegistryValue: only std::bad_alloc is turned into a failure code,
// and the return of deleteTree is not examined.
HRESULT deleteRegistryTree(RegistrationScope scope, const OleString& key) {
  try {
    registry::deleteTree(classesOf(scope), key);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Linux has no type library loader; the interface is compiled into its clients.
HRESULT registerTypeLibrary(RegistrationScope, const OleString&) { return S_OK; }
HRESULT unregisterTypeLibrary(RegistrationScope, const OleString&) { return S_OK; }

}  // namespace pellix::com::platform
