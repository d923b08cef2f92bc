#pragma once
// Which way an X axis runs, by the conventions of spectroscopy.
#include <string>

namespace orvtool {

// True for an axis titled "Name / unit" whose values are read from high to low: wavenumbers
// (a unit of cm-1, cm^-1, 1/cm or cm⁻¹, as IR spectra are read) and chemical shifts (ppm, as
// NMR spectra are); false for everything else, Raman shifts in cm-1 among them.
bool readsHighToLow(const std::string& axisTitle);

}  // namespace orvtool
