#pragma once
#include "pellix/com_base.h"

namespace pellix::com {

// Installs error information for IPellixCom with `message` (ASCII) as its description and
// the class's ProgID as its source, and returns DISP_E_EXCEPTION, the result of every
// failing member.
HRESULT ReportError(const char* message) noexcept;

}  // namespace pellix::com
