#pragma once

#include <cstdint>
#include <string>

// Axis titles from the module's string table: ids 0-30 are the X labels by fxtype, ids
// 31-54 the Y labels by fytype + 31.
namespace pellix {

// The X label of `fxtype`; "X Axis / Arbitrary Units" when the table has none (codes above 30).
std::string xAxisTitle(uint8_t fxtype);
// The Y label of `fytype`; "Y Axis / Arbitrary Units" when the table has none (codes above 23).
std::string yAxisTitle(uint8_t fytype);

}  // namespace pellix
