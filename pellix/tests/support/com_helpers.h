#pragma once
// Small owners for what a COM client holds: interface pointers, BSTRs and the error
// information of the calling thread.
#include <string>
#include <string_view>
#include <utility>

#include "pellix/pellix.h"

namespace pellix::test {

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&&) = delete;

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // Where a call hands over a reference; any held one is released first.
  void** out() {
    reset();
    return reinterpret_cast<void**>(&pointer_);
  }
  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

// UTF-16 text as char16_t on both targets (OLECHAR is wchar_t on Windows, 16 bits there too).
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text)
      : value_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                 static_cast<UINT>(text.size()))) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return value_; }
  BSTR* out() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  bool isNull() const { return value_ == nullptr; }
  std::u16string text() const {
    return std::u16string(reinterpret_cast<const char16_t*>(value_), SysStringLen(value_));
  }

 private:
  BSTR value_ = nullptr;
};

inline std::u16string textOf(const OLECHAR* text) {
  return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text))
                         : std::u16string();
}

inline std::u16string guidText(REFGUID guid) {
  OLECHAR text[39];
  return StringFromGUID2(guid, text, 39) == 39 ? textOf(text) : std::u16string();
}

// The calling thread's error information, taken (and so cleared) with GetErrorInfo.
struct ErrorReport {
  HRESULT taken = E_FAIL;  // what GetErrorInfo answered
  GUID guid{};
  std::u16string source;
  std::u16string description;
  std::u16string helpFile;
  DWORD helpContext = 0;
};

inline ErrorReport takeErrorInfo() {
  ErrorReport report;
  ComPtr<IErrorInfo> info;
  report.taken = GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(info.out()));
  if (report.taken != S_OK || !info) return report;
  Bstr source, description, helpFile;
  info->GetGUID(&report.guid);
  info->GetSource(source.out());
  info->GetDescription(description.out());
  info->GetHelpFile(helpFile.out());
  info->GetHelpContext(&report.helpContext);
  report.source = source.text();
  report.description = description.text();
  report.helpFile = helpFile.text();
  return report;
}

}  // namespace pellix::test
