#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spc/spc_content.h"

// The log block held in Content: where it goes in a written file, and replacing it.
namespace pellix::spc {

// The file offset directly after the last spectrum's data in the file that the writer
// makes of `content`: 512, the common X array when TXVALS is set without TXYXYS, and per
// spectrum its subheader, its own X array in layout 103, and its Y values.
int64_t dataEnd(const Content& content);

// UpdateLogOffset: when the content holds log bytes or log text, flogoff becomes dataEnd;
// otherwise flogoff is left as it is.
void updateLogOffset(Content& content);

// A log header that describes `dataBytes` data bytes followed by `textBytes` bytes of text:
// logsizd = 64 + both, logsizm = logsizd rounded up to a multiple of 4096, logtxto = 64 +
// dataBytes, logbins = dataBytes, logdsks and logspar zero. Sizes are stored in 32 bits.
LogHeaderImage makeLogHeader(int64_t dataBytes, int64_t textBytes);

// The log's data byte count (logbins of the held log header).
int32_t logDataSize(const Content& content);

}  // namespace pellix::spc
