// Windows: the component is a registered in-process server, created by COM activation
// inside a single-threaded apartment that lives as long as the Component.
#include "error.h"
#include "platform/platform.h"
#include "text/unicode.h"

namespace orvtool::platform {

namespace {

const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

}  // namespace

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::u16string pathToUtf16(const std::string& path) {
  if (path.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::u16string result(static_cast<size_t>(length > 0 ? length : 0), u'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                        reinterpret_cast<wchar_t*>(result.data()), length);
  }
  return result;
}

struct Component::State {
  bool entered = false;
};

Component::Component() : state_(std::make_unique<State>()) {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) throw ToolError("cannot start COM (" + text::hresultText(result) + ")");
  state_->entered = true;
}

Component::~Component() {
  if (state_->entered) CoUninitialize();
}

IPellixCom* Component::create() {
  IPellixCom* object = nullptr;
  const HRESULT result = CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPellixCom,
                                          reinterpret_cast<void**>(&object));
  if (result == REGDB_E_CLASSNOTREG) {
    throw ToolError("the spectrum component is not registered: run regsvr32 pellix.dll once");
  }
  if (FAILED(result) || object == nullptr) {
    throw ToolError("cannot create a spectrum object (" + text::hresultText(result) + ")");
  }
  return object;
}

BSTR Component::allocString(std::u16string_view text) const {
  return SysAllocStringLen(wide(text.data()), static_cast<UINT>(text.size()));
}

void Component::freeString(BSTR text) const { SysFreeString(text); }

std::u16string Component::stringText(BSTR text) const {
  return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text))
                         : std::u16string();
}

std::u16string Component::takeErrorDescription() const {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  BSTR description = nullptr;
  std::u16string text;
  if (SUCCEEDED(info->GetDescription(&description))) text = stringText(description);
  SysFreeString(description);
  info->Release();
  return text;
}

}  // namespace orvtool::platform
