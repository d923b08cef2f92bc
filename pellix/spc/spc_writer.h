#pragma once

#include <cstdint>
#include <optional>

#include "spc/output_file.h"
#include "spc/spc_content.h"

// Writing SPC files in the layout that reading takes in (docs/spc-format.md). The layout
// comes from the held header's flags, as the log offset of UpdateLogOffset does.
namespace pellix::spc {

// The flogoff of the file that writeSpc makes of `content`: when a log block is written
// (hasLog, and log bytes or text held), the offset directly after the spectra; else 0.
// nullopt when that offset lies beyond the format's 32-bit offsets.
std::optional<int32_t> writtenLogOffset(const Content& content);

// Writes the SPC file of `content` into `file`: the header as held, but with flogoff from
// writtenLogOffset and, in layout 103, fnpts 0 (no subfile directory is written); in layout
// 102 spectrum 0's X values once as floats; for every spectrum its subheader (in layout 103
// with subnpts its point count), in layout 103 its X values as floats, then its Y values in
// its encoding; then the log block, when one is written. Answers whether every write and
// the final flush succeeded; false, with nothing written, when the log offset cannot be
// stored.
bool writeSpc(const Content& content, OutputFile& file);

}  // namespace pellix::spc
