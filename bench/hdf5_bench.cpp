// What a user would write with HDF5 instead: the same spectra appended one by one to a
// chunked, extendible 2-D dataset with a 1-D dataset of times beside it, and read back one
// by one. One spectrum per chunk, as suits appending and reading single spectra, and the
// newest file format, whose chunk index is made for appending along one dimension.
#include <hdf5.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace {

using bench::require;

constexpr int kCount = 10000;
constexpr hsize_t kTimeChunk = 1024;
constexpr int64_t kSpectrumSizes[] = {1024, 64 * 1024, 1024 * 1024};

// An HDF5 identifier closed by its own close function.
class Id {
 public:
  Id(hid_t id, herr_t (*close)(hid_t), const char* what) : id_(id), close_(close) {
    require(id >= 0, what);
  }
  ~Id() { close_(id_); }
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  operator hid_t() const { return id_; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

hid_t latestFormat() {
  const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
  if (access >= 0) H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
  return access;
}

// A chunked dataset with no rows yet and no limit on their number.
hid_t createExtendible(hid_t file, const char* name, hid_t type, int rank, const hsize_t* rowShape,
                       const hsize_t* chunk) {
  hsize_t dims[2] = {0, rank == 2 ? rowShape[0] : 0};
  hsize_t maxDims[2] = {H5S_UNLIMITED, dims[1]};
  Id space(H5Screate_simple(rank, dims, maxDims), H5Sclose, "H5Screate_simple");
  Id properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "H5Pcreate");
  require(H5Pset_chunk(properties, rank, chunk) >= 0, "H5Pset_chunk");
  return H5Dcreate2(file, name, type, space, H5P_DEFAULT, properties, H5P_DEFAULT);
}

// Row i, `columns` wide (a 1-D dataset uses the first numbers only).
void selectRow(hid_t space, hsize_t i, hsize_t columns) {
  const hsize_t start[2] = {i, 0};
  const hsize_t count[2] = {1, columns};
  require(H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0,
          "H5Sselect_hyperslab");
}

void writeFile(const std::string& path, int points) {
  const hsize_t columns = static_cast<hsize_t>(points);
  bench::PageArray<float> values = bench::spectrumValues(points);
  Id access(latestFormat(), H5Pclose, "H5Pcreate");
  Id file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access), H5Fclose, "H5Fcreate");
  const hsize_t spectrumChunk[2] = {1, columns};
  Id spectra(createExtendible(file, "spectra", H5T_NATIVE_FLOAT, 2, &columns, spectrumChunk),
             H5Dclose, "H5Dcreate2 spectra");
  Id times(createExtendible(file, "time", H5T_NATIVE_DOUBLE, 1, nullptr, &kTimeChunk), H5Dclose,
           "H5Dcreate2 time");
  const hsize_t rowShape[2] = {1, columns};
  Id spectrumRow(H5Screate_simple(2, rowShape, nullptr), H5Sclose, "H5Screate_simple");
  Id timeRow(H5Screate_simple(1, rowShape, nullptr), H5Sclose, "H5Screate_simple");
  for (int i = 0; i < kCount; ++i) {
    const hsize_t rows = static_cast<hsize_t>(i) + 1;
    const hsize_t extent[2] = {rows, columns};
    values[0] = static_cast<float>(i);
    const double t = bench::timeOf(i);

    require(H5Dset_extent(spectra, extent) >= 0, "H5Dset_extent");
    Id spectraSpace(H5Dget_space(spectra), H5Sclose, "H5Dget_space");
    selectRow(spectraSpace, rows - 1, columns);
    require(H5Dwrite(spectra, H5T_NATIVE_FLOAT, spectrumRow, spectraSpace, H5P_DEFAULT,
                     values.data()) >= 0,
            "H5Dwrite spectra");

    require(H5Dset_extent(times, extent) >= 0, "H5Dset_extent");
    Id timesSpace(H5Dget_space(times), H5Sclose, "H5Dget_space");
    selectRow(timesSpace, rows - 1, 1);
    require(H5Dwrite(times, H5T_NATIVE_DOUBLE, timeRow, timesSpace, H5P_DEFAULT, &t) >= 0,
            "H5Dwrite time");
  }
}

void countBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCount * state.range(0));
}

void hdf5Append(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0) / 4);
  const std::string path = bench::scratchFile("append.h5");
  bench::guarded(state, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      state.ResumeTiming();
      writeFile(path, points);
    }
  });
  bench::removeFile(path);
  countBytes(state);
}

const std::string& readFile(int points) {
  static int writtenPoints = 0;
  static const std::string path = bench::scratchFile("read.h5");
  if (writtenPoints != points) {
    writtenPoints = 0;
    bench::removeFile(path);
    writeFile(path, points);
    writtenPoints = points;
  }
  return path;
}

void hdf5Read(benchmark::State& state, bool random) {
  const int points = static_cast<int>(state.range(0) / 4);
  const hsize_t columns = static_cast<hsize_t>(points);
  std::vector<int> order = bench::shuffledIndexes(kCount);
  if (!random) std::sort(order.begin(), order.end());
  bench::PageArray<float> values(columns);
  bench::guarded(state, [&] {
    const std::string& path = readFile(points);
    for (auto _ : state) {
      Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose, "H5Fopen");
      Id spectra(H5Dopen2(file, "spectra", H5P_DEFAULT), H5Dclose, "H5Dopen2 spectra");
      Id times(H5Dopen2(file, "time", H5P_DEFAULT), H5Dclose, "H5Dopen2 time");
      Id spectraSpace(H5Dget_space(spectra), H5Sclose, "H5Dget_space");
      Id timesSpace(H5Dget_space(times), H5Sclose, "H5Dget_space");
      const hsize_t rowShape[2] = {1, columns};
      Id spectrumRow(H5Screate_simple(2, rowShape, nullptr), H5Sclose, "H5Screate_simple");
      Id timeRow(H5Screate_simple(1, rowShape, nullptr), H5Sclose, "H5Screate_simple");
      for (int i : order) {
        double t = 0.0;
        selectRow(timesSpace, static_cast<hsize_t>(i), 1);
        require(H5Dread(times, H5T_NATIVE_DOUBLE, timeRow, timesSpace, H5P_DEFAULT, &t) >= 0,
                "H5Dread time");
        selectRow(spectraSpace, static_cast<hsize_t>(i), columns);
        require(H5Dread(spectra, H5T_NATIVE_FLOAT, spectrumRow, spectraSpace, H5P_DEFAULT,
                        values.data()) >= 0,
                "H5Dread spectra");
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(t);
      }
    }
  });
  countBytes(state);
}

void registerAll() {
  for (const int64_t size : kSpectrumSizes) {
    const auto add = [size](const char* name, auto function) {
      benchmark::RegisterBenchmark(name, function)
          ->Arg(size)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add("hdf5_append", hdf5Append);
    add("hdf5_read", [](benchmark::State& s) { hdf5Read(s, false); });
    add("hdf5_read_random", [](benchmark::State& s) { hdf5Read(s, true); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
