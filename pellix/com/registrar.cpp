#include "com/registrar.h"

#include <algorithm>
#include <new>

#include "pellix/pellix.h"

namespace pellix::com {

using platform::OleString;

namespace {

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
    const auto found =
        std::find_if(replacements.begin(), replacements.end(),
                     [&](const auto& replacement) { return replacement.first == name; });
    if (found == replacements.end()) return std::nullopt;
    result += found->second;
    i = close + 1;
  }
  return result;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Keywords of the script and of DllInstall's command line compare without regard to ASCII
// case, as the registrar's do.
template <typename Char>
bool sameWord(std::basic_string_view<Char> a, std::string_view b) {
  auto lower = [](char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](Char x, char y) {
           return lower(static_cast<char32_t>(x)) ==
                  lower(static_cast<char32_t>(static_cast<unsigned char>(y)));
         });
}

// A word of the script (anything between white space), or a quoted text: 'text', a quote
// inside written twice.
struct Token {
  std::string text;
  bool quoted = false;
};

std::optional<std::vector<Token>> tokenize(std::string_view script) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < script.size() && isSpace(script[i])) ++i;
    if (i == script.size()) return tokens;
    Token token;
    token.quoted = script[i] == '\'';
    if (token.quoted) {
      for (++i;; ++i) {
        if (i == script.size()) return std::nullopt;  // no closing quote
        if (script[i] == '\'' && (i + 1 == script.size() || script[i + 1] != '\'')) break;
        if (script[i] == '\'') ++i;  // two quotes stand for one
        token.text += script[i];
      }
      ++i;  // past the closing quote
      if (i < script.size() && !isSpace(script[i])) return std::nullopt;
    } else {
      for (; i < script.size() && !isSpace(script[i]); ++i) {
        if (script[i] == '\'') return std::nullopt;
        token.text += script[i];
      }
    }
    tokens.push_back(std::move(token));
  }
}

// Reads the tokens of a script into its trees and values (registrar.h has the rules).
class ScriptReader {
 public:
  ScriptReader(std::vector<Token> tokens, const Replacements& replacements)
      : tokens_(std::move(tokens)), replacements_(replacements) {}

  std::optional<RegistrationEntries> read() {
    while (!atEnd()) {
      if (!(take("HKCR") || take("HKEY_CLASSES_ROOT")) || !body(OleString(), false, 0))
        return std::nullopt;
    }
    return std::move(entries_);
  }

 private:
  static constexpr int kMaxDepth = 16;  // far more than a class needs; bounds the recursion

  bool atEnd() const { return next_ == tokens_.size(); }
  bool nextIs(std::string_view word) const {
    return !atEnd() && !tokens_[next_].quoted &&
           sameWord(std::string_view(tokens_[next_].text), word);
  }
  bool take(std::string_view word) {
    if (!nextIs(word)) return false;
    ++next_;
    return true;
  }

  // A key or value name: a quoted text, or a word that is no keyword.
  std::optional<OleString> name() {
    for (const char* keyword : {"{", "}", "=", "val", "NoRemove", "ForceRemove", "Delete"}) {
      if (nextIs(keyword)) return std::nullopt;
    }
    if (atEnd()) return std::nullopt;
    return expand(tokens_[next_++].text, replacements_);
  }

  // "= s 'text'": text is the one type of value registration writes.
  std::optional<OleString> textValue() {
    if (!take("=") || !take("s") || atEnd() || !tokens_[next_].quoted) return std::nullopt;
    return expand(tokens_[next_++].text, replacements_);
  }

  // "{ entries }" of the key `path` (empty: the root).
  bool body(const OleString& path, bool inTree, int depth) {
    if (depth > kMaxDepth || !take("{")) return false;
    while (!take("}")) {
      if (atEnd() || !entry(path, inTree, depth)) return false;
    }
    return true;
  }

  bool entry(const OleString& parent, bool inTree, int depth) {
    if (take("val")) {
      std::optional<OleString> valueName = name();
      std::optional<OleString> data = valueName ? textValue() : std::nullopt;
      if (!data || !inTree) return false;
      entries_.values.push_back({parent, std::move(*valueName), std::move(*data)});
      return true;
    }
    const bool noRemove = take("NoRemove");
    const bool forceRemove = !noRemove && take("ForceRemove");
    const std::optional<OleString> keyName = name();
    if (!keyName || keyName->empty()) return false;
    const OleString path = parent.empty() ? *keyName : parent + OLECHAR('\\') + *keyName;
    // Inside a tree every key is written and removed with it; outside one a key must be
    // NoRemove, only the path to the trees below it.
    const bool tree = inTree || forceRemove;
    if (noRemove == tree) return false;
    if (forceRemove) entries_.trees.push_back(path);
    const std::size_t valuesBefore = entries_.values.size();
    if (nextIs("=")) {
      std::optional<OleString> data = textValue();
      if (!data || noRemove) return false;  // a NoRemove key lies outside every tree
      entries_.values.push_back({path, OleString(), std::move(*data)});
    }
    if (nextIs("{") && !body(path, tree, depth + 1)) return false;
    // Keys are made by the values in them: a key that sets none would not be written.
    return noRemove || entries_.values.size() > valuesBefore;
  }

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  const Replacements& replacements_;
  RegistrationEntries entries_;
};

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

using platform::RegistrationScope;

// Removes the trees, last first; the first failure is the result.
HRESULT removeTrees(RegistrationScope scope, const RegistrationEntries& entries) {
  HRESULT result = S_OK;
  for (auto tree = entries.trees.rbegin(); tree != entries.trees.rend(); ++tree) {
    const HRESULT removed = platform::deleteRegistryTree(scope, *tree);
    if (SUCCEEDED(result)) result = removed;
  }
  return result;
}

HRESULT writeEntries(RegistrationScope scope, const RegistrationEntries& entries,
                     const OleString& modulePath) {
  HRESULT result = removeTrees(scope, entries);
  for (const RegistryValue& value : entries.values) {
    if (FAILED(result)) break;
    result = platform::setRegistryValue(scope, value.key, value.name, value.data);
  }
  if (SUCCEEDED(result)) result = platform::registerTypeLibrary(scope, modulePath);
  if (FAILED(result)) removeTrees(scope, entries);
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

std::optional<RegistrationEntries> parseRegistrationScript(std::string_view script,
                                                           const Replacements& replacements) {
  std::optional<std::vector<Token>> tokens = tokenize(script);
  if (!tokens) return std::nullopt;
  return ScriptReader(std::move(*tokens), replacements).read();
}

HRESULT registerServer(RegistrationScope scope) noexcept {
  return withModuleEntries([&](const RegistrationEntries& entries, const OleString& modulePath) {
    return writeEntries(scope, entries, modulePath);
  });
}

HRESULT unregisterServer(RegistrationScope scope) noexcept {
  return withModuleEntries([&](const RegistrationEntries& entries, const OleString& modulePath) {
    const HRESULT typeLibrary = platform::unregisterTypeLibrary(scope, modulePath);
    const HRESULT trees = removeTrees(scope, entries);
    return FAILED(typeLibrary) ? typeLibrary : trees;
  });
}

std::optional<RegistrationScope> installScope(const OLECHAR* commandLine) {
  const std::basic_string_view<OLECHAR> word = commandLine != nullptr
                                                   ? std::basic_string_view<OLECHAR>(commandLine)
                                                   : std::basic_string_view<OLECHAR>();
  if (sameWord(word, "user")) return RegistrationScope::user;
  if (word.empty() || sameWord(word, "machine")) return RegistrationScope::machine;
  return std::nullopt;
}

}  // namespace pellix::com
