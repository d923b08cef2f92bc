#pragma once

#include <cstdint>

namespace bench {

// Registers HDF5's writing and reading of `spectra` spectra of `bytes` each, in every way
// hdf5_bench.cpp knows, with the arguments of the container's benchmarks of that series.
void registerHdf5Benchmarks(int64_t bytes, int64_t spectra);

}  // namespace bench
