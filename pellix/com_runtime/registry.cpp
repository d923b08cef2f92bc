// The in-process registry, and the lookups of the runtime that read it.
#include "com_runtime/registry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "pellix/com_base.h"

namespace pellix::registry {

namespace {

using Values = std::map<std::u16string, std::u16string>;

// Any thread may register or look up, as with the system's registry.
std::mutex registryMutex;
using Keys = std::map<std::u16string, Values>;  // by folded path
Keys machineKeys;
Keys userKeys;

// The reference leads to shared data, so callers take registryMutex first and hold it while they
// use the map.
Keys& keysOf(Classes classes) { return classes == Classes::user ? userKeys : machineKeys; }

// Folds ASCII letters only, for key paths and value names alike; stored data keeps its case.
std::u16string folded(std::u16string_view text) {
  std::u16string result(text);
  for (char16_t& c : result) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return result;
}

}  // namespace

void setValue(Classes classes, std::u16string_view key, std::u16string_view name,
              std::u16string_view data) {
  const std::u16string path = folded(key);
  const std::lock_guard lock(registryMutex);
  Keys& keys = keysOf(classes);
  // Every ancestor gets an entry of its own: for a\b\c the loop adds a and a\b, and the last
  // statement adds the full path. Without them keyExists and deleteTree would not find a parent
  // that holds no value. try_emplace leaves the values of existing keys alone.
  for (std::size_t separator = path.find(u'\\'); separator != std::u16string::npos;
       separator = path.find(u'\\', separator + 1)) {
    keys.try_emplace(path.substr(0, separator));
  }
  keys[path][folded(name)] = std::u16string(data);
}

bool deleteTree(Classes classes, std::u16string_view key) {
  const std::u16string path = folded(key);
  // The separator keeps siblings out: deleting "ab" must take "ab\c" but not "abc".
  const std::u16string below = path + u'\\';
  const std::lock_guard lock(registryMutex);
  Keys& keys = keysOf(classes);
  const auto found = keys.find(path);
  if (found == keys.end()) return false;
  keys.erase(found);
  // A second search is needed because the subtree need not follow its key directly: "ab-c" sorts
  // between "ab" and "ab\c", as '-' is less than '\'. From here on the keys starting with `below`
  // are contiguous.
  auto first = keys.lower_bound(below);
  auto last = first;
  while (last != keys.end() && last->first.starts_with(below)) ++last;
  keys.erase(first, last);
  return true;
}

bool keyExists(Classes classes, std::u16string_view key) {
  const std::u16string path = folded(key);
  const std::lock_guard lock(registryMutex);
  return keysOf(classes).contains(path);
}

std::optional<std::u16string> value(Classes classes, std::u16string_view key,
                                    std::u16string_view name) {
  const std::u16string path = folded(key);
  const std::u16string valueName = folded(name);
  const std::lock_guard lock(registryMutex);
  const Keys& keys = keysOf(classes);
  const auto found = keys.find(path);
  if (found == keys.end()) return std::nullopt;
  const auto entry = found->second.find(valueName);
  if (entry == found->second.end()) return std::nullopt;
  return entry->second;
}

// The choice is made per key, not per value: when the user's key exists but lacks `name`, the
// result is nullopt even if the machine's key has it. Both calls lock registryMutex themselves,
// and it is not recursive, so it must not be held here.
std::optional<std::u16string> classesRootValue(std::u16string_view key, std::u16string_view name) {
  return keyExists(Classes::user, key) ? value(Classes::user, key, name)
                                       : value(Classes::machine, key, name);
}

}  // namespace pellix::registry

extern "C" {

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity) {
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters, plus the zero. A smaller buffer gets
  // 0 back and is not written to.
  constexpr int kLength = 39;  // with the terminator
  if (text == nullptr || capacity < kLength) return 0;
  char narrow[kLength + 1];
  std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  // The text is plain ASCII, so each char widens directly; the count of 39 copies the zero too.
  for (int i = 0; i < kLength; ++i) text[i] = static_cast<OLECHAR>(narrow[i]);
  return kLength;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (progId == nullptr) return E_INVALIDARG;
  *progId = nullptr;
  OLECHAR classText[39];
  StringFromGUID2(clsid, classText, 39);
  try {
    // Reads the default value of the class's ProgID key, the user's registration before the
    // machine's.
    const std::optional<std::u16string> found = pellix::registry::classesRootValue(
        u"CLSID\\" + std::u16string(classText) + u"\\ProgID", u"");
    if (!found) return REGDB_E_CLASSNOTREG;
    // One unit more than the text for the terminator that c_str() supplies. The caller frees the
    // block with CoTaskMemFree.
    const std::size_t bytes = (found->size() + 1) * sizeof(OLECHAR);
    auto* result = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (result == nullptr) return E_OUTOFMEMORY;
    std::memcpy(result, found->c_str(), bytes);
    *progId = result;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // extern "C"
