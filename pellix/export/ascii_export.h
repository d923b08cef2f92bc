#pragma once

#include <cstdint>
#include <string>

#include "spc/output_file.h"
#include "spc/spc_content.h"

// The text forms of the held spectra: tab-separated text files and the clipboard text.
// Numbers as "%lg" shows them (number_text.h); every row has the point count and the X
// values of spectrum 0. Spectra with an X array of their own (layout 103) are refused.
// Failures are pellix::Failure with the member's message.
namespace pellix::text_export {

// ExportToAscii: one line per point, its X value, then a tab and the Y value of each
// spectrum in order, ended by CR LF. The file (created, or truncated) is left empty when
// layout 103 is refused. A file that cannot be created, or written whole, gives "Unable to
// open file".
void exportAll(const spc::Content& content, const std::string& path,
               const spc::OutputWrapper& wrapper);

// ExportSingleSpectrumToAscii: one line per point: X, a tab, the Y value of `spectrum`, CR LF.
void exportSpectrum(const spc::Content& content, const std::string& path, int32_t spectrum,
                    const spc::OutputWrapper& wrapper);

// CopyToClipboard's text: the lines of exportSpectrum, each ended by LF alone.
std::string clipboardText(const spc::Content& content, int32_t spectrum);

// CopyToClipboard: the text, whatever its length, put on the system clipboard. A clipboard
// that cannot be opened is not a failure: nothing is copied.
void copyToClipboard(const spc::Content& content, int32_t spectrum);

}  // namespace pellix::text_export
