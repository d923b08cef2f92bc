// The COM shell's system services on Windows.
#include "platform/com_platform.h"

#include <cwchar>
#include <new>
#include <string>
#include <utility>

namespace pellix::com::platform {

namespace {

constexpr int kRegistrationScriptId = 101;
const char kModuleMarker = 0;  // an address inside this module

// Both narrow and widen choose their code page here, so text converted one way and back on the
// same thread uses the same page.
UINT codePageOf(TextKind kind) { return kind == TextKind::header ? CP_THREAD_ACP : CP_ACP; }

// Asks the loader which module contains the marker's address, which gives the module this code is
// linked into rather than the executable of the process. The reference count is left unchanged, so
// no FreeLibrary is owed for the handle.
HMODULE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&kModuleMarker), &module);
  return module;
}

// Registry calls return plain Win32 codes, and these are positive numbers that FAILED would take
// for success. The macro moves them into the failure range: 5 (access denied) becomes 0x80070005.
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

// The attribute block belongs to the library and has to go back through ReleaseTLibAttr, so an
// object of this class must be destroyed before the library's last reference is released. When
// GetLibAttr fails, get() returns null, which callers test before use.
class LibraryAttributes {
 public:
  explicit LibraryAttributes(ITypeLib& library) : library_(library) {
    if (FAILED(library_.GetLibAttr(&attributes_))) attributes_ = nullptr;
  }
  ~LibraryAttributes() {
    if (attributes_ != nullptr) library_.ReleaseTLibAttr(attributes_);
  }
  LibraryAttributes(const LibraryAttributes&) = delete;
  LibraryAttributes& operator=(const LibraryAttributes&) = delete;

  const TLIBATTR* get() const { return attributes_; }

 private:
  ITypeLib& library_;
  TLIBATTR* attributes_ = nullptr;
};

// A key of the scope's classes: HKEY_CLASSES_ROOT's own, or the same name in the user's part.
struct ClassesKey {
  HKEY root;
  OleString path;
};

// For the user scope, "TypeLib\X" becomes "Software\Classes\TypeLib\X" under HKEY_CURRENT_USER;
// for the machine scope the key is passed through as it is.
ClassesKey classesKey(RegistrationScope scope, const OleString& key) {
  if (scope == RegistrationScope::machine) return {HKEY_CLASSES_ROOT, key};
  return {HKEY_CURRENT_USER, L"Software\\Classes\\" + key};
}

OleString libraryKey(REFGUID library) {
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39.
  OLECHAR text[39];
  StringFromGUID2(library, text, 39);
  return L"TypeLib\\" + OleString(text);
}

// Registering and unregistering for the user both build the key here, so what one writes the other
// finds. Version 1.0 gives "TypeLib\{...}\1.0".
OleString versionKey(const TLIBATTR& attributes) {
  return libraryKey(attributes.guid) + L"\\" + std::to_wstring(attributes.wMajorVerNum) + L"." +
         std::to_wstring(attributes.wMinorVerNum);
}

OleString hexText(unsigned value) {
  // Room for the eight hex digits of a 32-bit value and the terminator; 1033 gives "409" and 0
  // gives "0".
  wchar_t text[9];
  swprintf(text, 9, L"%X", value);
  return text;
}

// What RegisterTypeLib writes for the library, written into the user's classes. The system's
// per-user call is not used: Wine's registers the library machine-wide.
HRESULT registerForUser(ITypeLib& library, const OleString& modulePath) {
  const LibraryAttributes attributes(library);
  if (attributes.get() == nullptr) return E_UNEXPECTED;
  const TLIBATTR& a = *attributes.get();
  BSTR name = nullptr;
  BSTR description = nullptr;
  // Index -1 asks for the documentation of the library itself instead of one of its types. Both
  // strings are then owned here and freed once the title is copied.
  HRESULT result = library.GetDocumentation(-1, &name, &description, nullptr, nullptr);
  if (FAILED(result)) return result;
  const OleString title = SysStringLen(description) > 0 ? OleString(description) : OleString(name);
  SysFreeString(name);
  SysFreeString(description);

  const OleString version = versionKey(a);
  const wchar_t* platformName = a.syskind == SYS_WIN64 ? L"win64" : L"win32";
  // "C:\app\x.dll" gives "C:\app"; a path without a separator stays whole, because substr then
  // receives npos.
  const OleString folder = modulePath.substr(0, modulePath.find_last_of(L"\\/"));
  const std::pair<OleString, OleString> values[] = {
      {version, title},
      {version + L"\\" + hexText(a.lcid) + L"\\" + platformName, modulePath},
      {version + L"\\FLAGS", std::to_wstring(a.wLibFlags)},
      {version + L"\\HELPDIR", folder},
  };
  for (const auto& [key, data] : values) {
    result = setRegistryValue(RegistrationScope::user, key, OleString(), data);
    if (FAILED(result)) break;
  }
  // A partly written version is removed again. The result of that removal is ignored, so the
  // caller sees the error that stopped the writing.
  if (FAILED(result)) deleteRegistryTree(RegistrationScope::user, version);
  return result;
}

}  // namespace

std::string narrow(BSTR text, TextKind kind) {
  const int length = static_cast<int>(SysStringLen(text));
  if (length == 0) return {};
  const UINT codePage = codePageOf(kind);
  // A path is never best-fitted to a name like it ("\u0100mega.spc" to "Amega.spc", another
  // file): a character the code page lacks becomes '?', which no file name holds, so the
  // path reaches no file. UTF-8 holds every name and takes no flags.
  const bool utf8 = (codePage == CP_ACP ? GetACP() : codePage) == CP_UTF8;
  // CP_ACP is only an alias, so GetACP has to tell whether the process page is really UTF-8. With
  // UTF-8, WC_NO_BEST_FIT_CHARS would make the conversion fail.
  const DWORD flags = kind == TextKind::path && !utf8 ? WC_NO_BEST_FIT_CHARS : 0;
  const int size =
      WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(codePage, flags, text, length, result.data(), size, nullptr, nullptr);
  return result;
}

std::optional<std::string> pathName(BSTR text) { return narrow(text, TextKind::path); }

BSTR widen(std::string_view text, TextKind kind) {
  const UINT codePage = codePageOf(kind);
  const int length = static_cast<int>(text.size());
  const int size =
      length == 0 ? 0 : MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  // Allocates the characters and the terminator without filling them; the second conversion writes
  // straight into the string. Empty text skips both conversions, which reject a zero length, and
  // still yields an allocated BSTR, not a null one.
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
    // A truncated path reports the full buffer size, so only a smaller length proves that the path
    // is complete. Otherwise the buffer doubles, from 260 to 520 and so on, and the call is
    // repeated.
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
  // Resource data has no terminator, so its length comes from SizeofResource. The bytes belong to
  // the module and are copied, with nothing to free.
  return std::string(static_cast<const char*>(data), SizeofResource(module, resource));
}

HRESULT setRegistryValue(RegistrationScope scope, const OleString& key, const OleString& name,
                         const OleString& data) {
  const ClassesKey classes = classesKey(scope, key);
  RegistryKey opened;
  const LSTATUS status =
      RegCreateKeyExW(classes.root, classes.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &opened.handle, nullptr);
  if (status != ERROR_SUCCESS) return fromStatus(status);
  // The size is in bytes and includes the terminator, as REG_SZ expects: "abc" takes (3 + 1) * 2 =
  // 8.
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  return fromStatus(RegSetValueExW(opened.handle, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(data.c_str()), bytes));
}

HRESULT deleteRegistryTree(RegistrationScope scope, const OleString& key) {
  const ClassesKey classes = classesKey(scope, key);
  const LSTATUS status = RegDeleteTreeW(classes.root, classes.path.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : fromStatus(status);
}

HRESULT registerTypeLibrary(RegistrationScope scope, const OleString& modulePath) {
  TypeLibrary loaded;
  // REGKIND_NONE loads the library without registering it, so the registry is written only by the
  // branch for the chosen scope.
  HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &loaded.library);
  if (FAILED(result)) return result;
  if (scope == RegistrationScope::user) return registerForUser(*loaded.library, modulePath);
  OleString path = modulePath;  // the call takes a writable text
  return RegisterTypeLib(loaded.library, path.data(), nullptr);
}

HRESULT unregisterTypeLibrary(RegistrationScope scope, const OleString& modulePath) {
  TypeLibrary loaded;
  HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &loaded.library);
  if (FAILED(result)) return result;
  // Declared after the loaded library and therefore destroyed before it, which returns the
  // attributes while the library is still referenced.
  const LibraryAttributes attributes(*loaded.library);
  if (attributes.get() == nullptr) return E_UNEXPECTED;
  if (scope == RegistrationScope::user) {
    result = deleteRegistryTree(scope, versionKey(*attributes.get()));
    // The library's own key goes with its last version (RegDeleteKey keeps a key with subkeys).
    const ClassesKey library = classesKey(scope, libraryKey(attributes.get()->guid));
    // The outcome is deliberately left out of the result: with another version still registered
    // this call fails and the key stays.
    RegDeleteKeyW(library.root, library.path.c_str());
    return result;
  }
  // A library that is not registered is no failure: there is nothing to remove.
  const TLIBATTR& a = *attributes.get();
  // The query serves only to learn whether the library is registered, so the path is freed unread.
  // If it is not, result keeps the success of the load above.
  BSTR registeredPath = nullptr;
  if (SUCCEEDED(
          QueryPathOfRegTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, &registeredPath))) {
    SysFreeString(registeredPath);
    result = UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  }
  return result;
}

}  // namespace pellix::com::platform
