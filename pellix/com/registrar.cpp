#include "com/registrar.h"

#include <algorithm>
#include <new>

#include "pellix/pellix.h"

namespace pellix::com {

using platform::OleString;

namespace {

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t end = std::min(line.find('\t', start), line.size());
    if (end > start) result.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// The script is ASCII; replacements carry the module path and identifiers as they are.
std::optional<OleString> expand(std::string_view field, const Replacements& replacements) {
  OleString result;
  std::size_t i = 0;
  while (i < field.size()) {
    if (field[i] != '%') {
      result += static_cast<OLECHAR>(static_cast<unsigned char>(field[i++]));
      continue;
    }
    const std::size_t close = field.find('%', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = field.substr(i + 1, close - i - 1);
    const auto found = std::find_if(replacements.begin(), replacements.end(),
                                    [&](const auto& replacement) { return replacement.first == name; });
    if (found == replacements.end()) return std::nullopt;
    result += found->second;
    i = close + 1;
  }
  return result;
}

OLECHAR folded(OLECHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<OLECHAR>(c - 'A' + 'a') : c; }

// Registry keys compare without regard to ASCII case.
bool isWithin(const OleString& key, const OleString& tree) {
  if (key.size() < tree.size()) return false;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (folded(key[i]) != folded(tree[i])) return false;
  }
  return key.size() == tree.size() || key[tree.size()] == '\\';
}

OleString guidText(REFGUID guid) {
  OLECHAR text[39];
  return OleString(text, static_cast<std::size_t>(StringFromGUID2(guid, text, 39)) - 1);
}

std::optional<RegistrationEntries> moduleEntries(const OleString& modulePath) {
  const Replacements replacements = {
      {"MODULE", modulePath},
      {"CLSID", guidText(CLSID_PellixCom)},
      {"LIBID", guidText(LIBID_PELLIXLib)},
  };
  return parseRegistrationScript(platform::registrationScript(), replacements);
}

// Removes the trees, last first; the first failure is the result.
HRESULT removeTrees(const RegistrationEntries& entries) {
  HRESULT result = S_OK;
  for (auto tree = entries.trees.rbegin(); tree != entries.trees.rend(); ++tree) {
    const HRESULT removed = platform::deleteRegistryTree(*tree);
    if (SUCCEEDED(result)) result = removed;
  }
  return result;
}

HRESULT writeEntries(const RegistrationEntries& entries, const OleString& modulePath) {
  HRESULT result = removeTrees(entries);
  for (const RegistryValue& value : entries.values) {
    if (FAILED(result)) break;
    result = platform::setRegistryValue(value.key, value.name, value.data);
  }
  if (SUCCEEDED(result)) result = platform::registerTypeLibrary(modulePath);
  if (FAILED(result)) removeTrees(entries);
  return result;
}

template <typename Work>
HRESULT withModuleEntries(Work&& work) noexcept {
  try {
    const OleString modulePath = platform::modulePath();
    const std::optional<RegistrationEntries> entries = moduleEntries(modulePath);
    if (modulePath.empty() || !entries) return E_UNEXPECTED;
    return work(*entries, modulePath);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace

std::optional<RegistrationEntries> parseRegistrationScript(std::string_view script, const Replacements& replacements) {
  RegistrationEntries entries;
  while (!script.empty()) {
    const std::size_t end = std::min(script.find('\n'), script.size());
    std::string_view line = script.substr(0, end);
    script.remove_prefix(std::min(end + 1, script.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const std::vector<std::string_view> parts = fields(line);
    std::vector<OleString> expanded;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      std::optional<OleString> text = expand(parts[i], replacements);
      if (!text) return std::nullopt;
      expanded.push_back(std::move(*text));
    }
    if (parts.front() == "tree" && expanded.size() == 1) {
      entries.trees.push_back(std::move(expanded[0]));
    } else if (parts.front() == "value" && expanded.size() == 3) {
      const OleString defaultName(1, '@');
      RegistryValue value{std::move(expanded[0]), expanded[1] == defaultName ? OleString() : std::move(expanded[1]),
                          std::move(expanded[2])};
      const bool inTree = std::any_of(entries.trees.begin(), entries.trees.end(),
                                      [&](const OleString& tree) { return isWithin(value.key, tree); });
      if (!inTree) return std::nullopt;
      entries.values.push_back(std::move(value));
    } else {
      return std::nullopt;
    }
  }
  return entries;
}

HRESULT registerServer() noexcept {
  return withModuleEntries([](const RegistrationEntries& entries, const OleString& modulePath) {
    return writeEntries(entries, modulePath);
  });
}

HRESULT unregisterServer() noexcept {
  return withModuleEntries([](const RegistrationEntries& entries, const OleString& modulePath) {
    const HRESULT typeLibrary = platform::unregisterTypeLibrary(modulePath);
    const HRESULT trees = removeTrees(entries);
    return FAILED(typeLibrary) ? typeLibrary : trees;
  });
}

}  // namespace pellix::com
