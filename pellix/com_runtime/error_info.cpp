// Error objects and the calling thread's error information.
#include <atomic>
#include <new>
#include <string>

#include "pellix/com_base.h"

namespace {

// One object behind two interfaces: a producer fills the fields through ICreateErrorInfo and a
// reader takes them through IErrorInfo. Setters copy their input and getters hand out new BSTRs,
// so neither side holds a pointer into the object.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Each interface is a separate base with its own address in the object, hence a cast for each.
    // IUnknown is answered through IErrorInfo whichever interface is asked, which keeps the COM
    // identity pointer the same.
    if (iid == IID_IUnknown || iid == IID_IErrorInfo) {
      *object = static_cast<IErrorInfo*>(this);
    } else if (iid == IID_ICreateErrorInfo) {
      *object = static_cast<ICreateErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Error objects travel between threads with their error information: the count is atomic.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because references_ is gone once the object has deleted itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
    if (guid == nullptr) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return copyOut(source_, source); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override {
    return copyOut(description_, description);
  }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override {
    return copyOut(helpFile_, helpFile);
  }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
    if (helpContext == nullptr) return E_INVALIDARG;
    *helpContext = helpContext_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return copyIn(source, source_); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override {
    return copyIn(description, description_);
  }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override {
    return copyIn(helpFile, helpFile_);
  }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
    helpContext_ = helpContext;
    return S_OK;
  }

 private:
  // A text never set reads as a null BSTR, as on Windows.
  static HRESULT copyOut(const std::u16string& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // A text set to empty reads like one never set. Otherwise the caller owns the new BSTR and
    // frees it with SysFreeString.
    if (text.empty()) return S_OK;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  // Null empties the field. A failed allocation becomes a result code, so that the exception does
  // not leave a COM method.
  static HRESULT copyIn(LPCOLESTR text, std::u16string& field) {
    try {
      field = text != nullptr ? text : u"";
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  // Starts at one, the reference CreateErrorInfo hands to its caller.
  std::atomic<ULONG> references_{1};
  GUID guid_{};
  std::u16string source_;
  std::u16string description_;
  std::u16string helpFile_;
  DWORD helpContext_ = 0;
};

// The calling thread's error information, released when the thread ends.
struct ThreadErrorInfo {
  // Owns one reference, taken in SetErrorInfo and given away in GetErrorInfo.
  IErrorInfo* info = nullptr;
  ~ThreadErrorInfo() {
    if (info != nullptr) info->Release();
  }
};
thread_local ThreadErrorInfo threadErrorInfo;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  auto* object = new (std::nothrow) ErrorObject;
  *info = object;
  return object != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  // AddRef comes before the release below: if `info` is the object already held and this is its
  // last reference, the count goes 1, 2, 1 instead of reaching 0 and deleting it. Null just clears
  // the slot.
  if (info != nullptr) info->AddRef();
  if (threadErrorInfo.info != nullptr) threadErrorInfo.info->Release();
  threadErrorInfo.info = info;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (reserved != 0 || info == nullptr) return E_INVALIDARG;
  *info = threadErrorInfo.info;
  // The slot's reference passes to the caller, so there is no AddRef here, and a second call gives
  // S_FALSE.
  threadErrorInfo.info = nullptr;
  return *info != nullptr ? S_OK : S_FALSE;
}

}  // extern "C"
