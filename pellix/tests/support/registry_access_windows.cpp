/*
 * Registers the component by running regsvr32 as a child process, then looks at the result in the
 * system registry through its W functions. Each registry helper picks the root key from Classes
 * and puts Software\Classes before the key, so the machine's and the user's entries stay apart.
 * The calls to DllInstall and the path lookup load the module into the test process only for their
 * own duration.
 */
#include "support/registry_access.h"

#include "pellix/entry_points.h"
#include "pellix/pellix.h"
#include "support/library_loader.h"

namespace pellix::test {

namespace {

// Copies unit by unit, which keeps the text intact because wchar_t has 16 bits on Windows.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Both parts of the classes registry by their own keys, not through HKEY_CLASSES_ROOT's view
// of them together.
std::wstring classesPath(std::u16string_view key) { return L"Software\\Classes\\" + wide(key); }
HKEY rootOf(Classes classes) {
  return classes == Classes::user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// regsvr32 in silent mode; its exit code is 0 on success.
HRESULT runRegsvr32(const wchar_t* options) {
  // The quotes keep a module path with spaces together as one argument.
  std::wstring command =
      L"regsvr32.exe " + std::wstring(options) + L" \"" + wide(componentPath()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line it is given, so it gets the string's own mutable
  // buffer.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  // Registration must be finished before a test reads the registry, hence the wait without a time
  // limit.
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starts as a failure, so that an exit code that cannot be fetched is not taken for success.
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode == 0 ? S_OK : E_FAIL;
}

}  // namespace

HRESULT registerComponent(Classes classes) {
  // /n leaves out DllRegisterServer, so that with /i only DllInstall runs and nothing is
  // registered for the machine.
  return runRegsvr32(classes == Classes::user ? L"/s /n /i:user" : L"/s");
}
HRESULT unregisterComponent(Classes classes) {
  return runRegsvr32(classes == Classes::user ? L"/u /s /n /i:user" : L"/u /s");
}

HRESULT callDllInstall(bool install, const char16_t* commandLine) {
  // The library is unloaded when `module` goes out of scope, after the entry has returned.
  const LoadedLibrary module(pellixModulePath());
  const auto entry = module.function<decltype(&DllInstall)>("DllInstall");
  if (entry == nullptr) return E_FAIL;
  return entry(install ? TRUE : FALSE, reinterpret_cast<const wchar_t*>(commandLine));
}

std::u16string componentPath() {
  // Loading the module lets Windows resolve the bare file name to the full path; if it cannot be
  // loaded, the length stays 0 and the text is empty.
  const HMODULE module = LoadLibraryA(pellixModulePath().c_str());
  wchar_t path[MAX_PATH] = {};
  const DWORD length = module != nullptr ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
  if (module != nullptr) FreeLibrary(module);
  return std::u16string(path, path + length);
}

bool registryKeyExists(std::u16string_view key, Classes classes) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(rootOf(classes), classesPath(key).c_str(), 0, KEY_READ, &opened) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(opened);
  return true;
}

std::optional<std::u16string> registryValue(std::u16string_view key, std::u16string_view name,
                                            Classes classes) {
  // Holds 1023 characters and the terminator; a longer value makes RegGetValueW fail and reads as
  // absent.
  wchar_t data[1024] = {};
  DWORD size = sizeof data;
  const std::wstring valueName = wide(name);
  if (RegGetValueW(rootOf(classes), classesPath(key).c_str(),
                   name.empty() ? nullptr : valueName.c_str(), RRF_RT_REG_SZ, nullptr, data,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // `size` counts bytes with the terminator: "abc" gives 8, and 8 / 2 - 1 leaves 3 characters.
  return std::u16string(data, data + size / sizeof(wchar_t) - 1);
}

bool setRegistryValue(std::u16string_view key, std::u16string_view name, std::u16string_view data,
                      Classes classes) {
  const std::wstring text = wide(data);
  const std::wstring valueName = wide(name);
  // The registry wants the size in bytes, terminator included: "probe" takes (5 + 1) * 2 = 12.
  return RegSetKeyValueW(rootOf(classes), classesPath(key).c_str(),
                         name.empty() ? nullptr : valueName.c_str(), REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void deleteRegistryTree(std::u16string_view key, Classes classes) {
  RegDeleteTreeW(rootOf(classes), classesPath(key).c_str());
}

// Finds out by trial: writes a key for the user, looks for it through HKEY_CLASSES_ROOT and
// deletes it again. The answer is also false when the key cannot be written.
bool classesRootShowsUserClasses() {
  constexpr char16_t kProbe[] = u"Pellix.Tests.UserClassProbe";
  if (!setRegistryValue(kProbe, u"", u"probe", Classes::user)) return false;
  HKEY opened = nullptr;
  const bool shown =
      RegOpenKeyExW(HKEY_CLASSES_ROOT, wide(kProbe).c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS;
  if (shown) RegCloseKey(opened);
  deleteRegistryTree(kProbe, Classes::user);
  return shown;
}

HRESULT createRegisteredObject(REFIID iid, void** object) {
  return CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

}  // namespace pellix::test
