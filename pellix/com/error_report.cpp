#include "com/error_report.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pellix/pellix.h"

namespace pellix::com {

namespace {

// Error objects are released on every path, and no allocation of ours can fail here.
template <typename Interface>
struct Held {
  Interface* pointer = nullptr;
  ~Held() {
    if (pointer != nullptr) pointer->Release();
  }
};

struct TaskText {
  LPOLESTR text = nullptr;
  ~TaskText() { CoTaskMemFree(text); }
};

}  // namespace

HRESULT ReportError(const char* message) noexcept {
  Held<ICreateErrorInfo> created;
  if (FAILED(CreateErrorInfo(&created.pointer)) || created.pointer == nullptr)
    return DISP_E_EXCEPTION;
  created.pointer->SetGUID(IID_IPellixCom);

  TaskText progId;
  if (SUCCEEDED(ProgIDFromCLSID(CLSID_PellixCom, &progId.text)))
    created.pointer->SetSource(progId.text);

  // The messages are short fixed ASCII texts; a longer one would be cut, never overrun.
  std::array<OLECHAR, 256> description{};
  const std::size_t length = std::min(std::strlen(message), description.size() - 1);
  for (std::size_t i = 0; i < length; ++i)
    description[i] = static_cast<OLECHAR>(static_cast<unsigned char>(message[i]));
  created.pointer->SetDescription(description.data());

  Held<IErrorInfo> info;
  if (SUCCEEDED(created.pointer->QueryInterface(IID_IErrorInfo,
                                                reinterpret_cast<void**>(&info.pointer)))) {
    SetErrorInfo(0, info.pointer);
  }
  return DISP_E_EXCEPTION;
}

}  // namespace pellix::com
