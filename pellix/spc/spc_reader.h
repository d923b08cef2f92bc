#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "spc/file_image.h"
#include "spc/spc_content.h"

// Reading SPC files. A file is untrusted: every count in it is checked against the bytes
// that are there before anything is read or allocated.
namespace pellix::spc {

// HasSpcExtension: the path's last three characters are s, p, c in any case (no dot needed).
bool hasSpcExtension(const std::string& path);

// Decodes a whole SPC file image: header (new or old form), the spectra of any layout, and
// the log block. Throws Failure("The X and/or Y Data Array can not be found") when the
// bytes are not of this format (fversn neither 0x4B nor 0x4D), announce no points or no
// spectra, or announce more header, subheader or data bytes than they hold. A log block
// that runs past the end is read as far as the bytes go. The spectra keep `file` and
// decode their Y values from it.
Content readSpc(std::shared_ptr<const FileImage> file);
// The same on a copy of `file`.
Content readSpc(std::span<const uint8_t> file);

}  // namespace pellix::spc
