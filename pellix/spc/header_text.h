#pragma once

#include <string>

#include "spc/spc_content.h"

// The 8-bit text fields of the main header (ANSI code page, NUL-terminated within the field).
namespace pellix::spc {

// The field's text up to its first NUL byte, never beyond the field.
std::string readText(const HeaderImage& header, TextField field);

// Stores `text` with a terminating NUL, cut to the field's width minus one so that it never
// spills into the next field; the rest of the field is zero-filled.
void writeText(HeaderImage& header, TextField field, const std::string& text);

}  // namespace pellix::spc
