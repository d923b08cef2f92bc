// The COM shell's system services on Windows.
#include "platform/com_platform.h"

#include <new>

namespace pellix::com::platform {

namespace {

constexpr int kRegistrationScriptId = 101;
const char kModuleMarker = 0;  // an address inside this module

UINT codePageOf(TextKind kind) { return kind == TextKind::header ? CP_THREAD_ACP : CP_ACP; }

HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&kModuleMarker), &module);
  return module;
}

HRESULT fromStatus(LSTATUS status) {
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

struct RegistryKey {
  HKEY handle = nullptr;
  ~RegistryKey() {
    if (handle != nullptr) RegCloseKey(handle);
  }
};

struct TypeLibrary {
  ITypeLib* library = nullptr;
  ~TypeLibrary() {
    if (library != nullptr) library->Release();
  }
};

}  // namespace

std::string narrow(BSTR text, TextKind kind) {
  const int length = static_cast<int>(SysStringLen(text));
  if (length == 0) return {};
  const UINT codePage = codePageOf(kind);
  const int size = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

BSTR widen(std::string_view text, TextKind kind) {
  const UINT codePage = codePageOf(kind);
  const int length = static_cast<int>(text.size());
  const int size =
      length == 0 ? 0 : MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(size));
  if (result == nullptr) throw std::bad_alloc();
  if (size > 0) MultiByteToWideChar(codePage, 0, text.data(), length, result, size);
  return result;
}

OleString modulePath() {
  OleString path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(thisModule(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string registrationScript() {
  const HMODULE module = thisModule();
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kRegistrationScriptId), L"REGISTRY");
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return std::string(static_cast<const char*>(data), SizeofResource(module, resource));
}

HRESULT setRegistryValue(const OleString& key, const OleString& name, const OleString& data) {
  RegistryKey opened;
  const LSTATUS status =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &opened.handle, nullptr);
  if (status != ERROR_SUCCESS) return fromStatus(status);
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  return fromStatus(RegSetValueExW(opened.handle, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(data.c_str()), bytes));
}

HRESULT deleteRegistryTree(const OleString& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : fromStatus(status);
}

HRESULT registerTypeLibrary(const OleString& modulePath) {
  TypeLibrary loaded;
  HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &loaded.library);
  if (FAILED(result)) return result;
  OleString path = modulePath;  // the call takes a writable text
  return RegisterTypeLib(loaded.library, path.data(), nullptr);
}

HRESULT unregisterTypeLibrary(const OleString& modulePath) {
  TypeLibrary loaded;
  HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &loaded.library);
  if (FAILED(result)) return result;
  TLIBATTR* attributes = nullptr;
  result = loaded.library->GetLibAttr(&attributes);
  if (FAILED(result)) return result;
  // A library that is not registered is no failure: there is nothing to remove.
  BSTR registeredPath = nullptr;
  if (SUCCEEDED(QueryPathOfRegTypeLib(attributes->guid, attributes->wMajorVerNum,
                                      attributes->wMinorVerNum, attributes->lcid,
                                      &registeredPath))) {
    SysFreeString(registeredPath);
    result = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                               attributes->lcid, attributes->syskind);
  }
  loaded.library->ReleaseTLibAttr(attributes);
  return result;
}

}  // namespace pellix::com::platform
