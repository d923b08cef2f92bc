// What a user would write with HDF5 instead: the same spectra appended to a chunked,
// extendible 2-D dataset with a 1-D dataset of times beside it, and read back one by one, in
// the newest file format, whose chunk index is made for appending along one dimension.
// Written and read in the ways HDF5's users pick:
//   plain:   each record extends both datasets by a row and writes its spectrum and time
//            (H5Dset_extent, H5Dwrite), one spectrum a chunk; each read reads both.
//   tuned:   the datasets grow 1,024 rows at a time and are cut to the count at the end, the
//            times are kept in memory and written once, and row by row H5Dwrite and H5Dread
//            move the spectra; a chunk that holds one row skips the chunk cache, so it goes
//            between the caller's array and the file with no copy. Reads read the times once.
//   direct:  whole chunks go between the program's buffer and the file with H5Dwrite_chunk
//            and H5Dread_chunk, past HDF5's selections, conversions and cache; the program
//            fills the chunk's rows in place and uses them in place.
// Each with one row a chunk, and 1 KiB spectra also with 64 rows (64 KiB) a chunk. And the
// same integrity work as the container: "fletcher32" is tuned with HDF5's Fletcher-32
// filter on every chunk; "direct_fletcher32" writes and checks the same checksum itself.
#include "hdf5_bench.h"

#include <hdf5.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bench_support.h"

namespace {

using bench::pointsOf;
using bench::require;
using bench::spectraOf;

constexpr hsize_t kTimeChunk = 1024;
// Rows the tuned and direct writers add to the datasets at a time.
constexpr hsize_t kGrowth = 1024;

// How the spectra lie in the file.
struct Layout {
  hsize_t chunkRows;
  bool checksummed;  // HDF5's Fletcher-32 filter on every chunk
  auto operator<=>(const Layout&) const = default;
};

enum class Access { kPlain, kTuned, kDirect };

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
  void replace(hid_t id, const char* what) {
    require(id >= 0, what);
    close_(id_);
    id_ = id;
  }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// HDF5's Fletcher-32: sums of 16-bit words taken high byte first, folded every 360 words; an
// odd last byte is the high byte of a last word. The filter stores it behind the chunk, least
// significant byte first.
uint32_t fletcher32(const uint8_t* data, size_t length) {
  uint32_t sum1 = 0;
  uint32_t sum2 = 0;
  for (size_t words = length / 2; words > 0;) {
    const size_t block = std::min<size_t>(words, 360);
    words -= block;
    for (size_t k = 0; k < block; ++k, data += 2) {
      sum1 += (uint32_t{data[0]} << 8) | data[1];
      sum2 += sum1;
    }
    sum1 = (sum1 & 0xffff) + (sum1 >> 16);
    sum2 = (sum2 & 0xffff) + (sum2 >> 16);
  }
  if (length % 2 != 0) {
    sum1 += uint32_t{*data} << 8;
    sum2 += sum1;
    sum1 = (sum1 & 0xffff) + (sum1 >> 16);
    sum2 = (sum2 & 0xffff) + (sum2 >> 16);
  }
  sum1 = (sum1 & 0xffff) + (sum1 >> 16);
  sum2 = (sum2 & 0xffff) + (sum2 >> 16);
  return (sum2 << 16) | sum1;
}

void storeChecksum(uint8_t* chunk, size_t length) {
  const uint32_t sum = fletcher32(chunk, length);
  for (int k = 0; k < 4; ++k) chunk[length + k] = static_cast<uint8_t>(sum >> (8 * k));
}

bool checksumHolds(const uint8_t* chunk, size_t length) {
  const uint32_t sum = fletcher32(chunk, length);
  for (int k = 0; k < 4; ++k)
    if (chunk[length + k] != static_cast<uint8_t>(sum >> (8 * k))) return false;
  return true;
}

hid_t latestFormat() {
  const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
  if (access >= 0) H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
  return access;
}

// With `uncached`, chunks skip the chunk cache: HDF5 then moves a chunk that a selection
// covers whole straight between the caller's array and the file.
hid_t datasetAccess(bool uncached) {
  const hid_t access = H5Pcreate(H5P_DATASET_ACCESS);
  if (access >= 0 && uncached) H5Pset_chunk_cache(access, 0, 0, 1.0);
  return access;
}

bool skipsCache(Access access, const Layout& layout) {
  return access == Access::kTuned && layout.chunkRows == 1 && !layout.checksummed;
}

// A chunked dataset with no rows yet and no limit on their number.
hid_t createExtendible(hid_t file, const char* name, hid_t type, int rank, hsize_t columns,
                       const hsize_t* chunk, bool checksummed, hid_t access) {
  hsize_t dims[2] = {0, columns};
  hsize_t maxDims[2] = {H5S_UNLIMITED, columns};
  Id space(H5Screate_simple(rank, dims, maxDims), H5Sclose, "H5Screate_simple");
  Id properties(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "H5Pcreate");
  require(H5Pset_chunk(properties, rank, chunk) >= 0, "H5Pset_chunk");
  if (checksummed) require(H5Pset_fletcher32(properties) >= 0, "H5Pset_fletcher32");
  return H5Dcreate2(file, name, type, space, H5P_DEFAULT, properties, access);
}

// Row i, `columns` wide (a 1-D dataset uses the first numbers only).
void selectRow(hid_t space, hsize_t i, hsize_t columns) {
  const hsize_t start[2] = {i, 0};
  const hsize_t count[2] = {1, columns};
  require(H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0,
          "H5Sselect_hyperslab");
}

void setRows(hid_t dataset, hsize_t rows, hsize_t columns) {
  const hsize_t extent[2] = {rows, columns};
  require(H5Dset_extent(dataset, extent) >= 0, "H5Dset_extent");
}

void writePlain(const std::string& path, int points, int count) {
  const auto columns = static_cast<hsize_t>(points);
  bench::PageArray<float> values = bench::spectrumValues(points);
  Id fileAccess(latestFormat(), H5Pclose, "H5Pcreate");
  Id file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fileAccess), H5Fclose, "H5Fcreate");
  const hsize_t spectrumChunk[2] = {1, columns};
  Id spectra(createExtendible(file, "spectra", H5T_NATIVE_FLOAT, 2, columns, spectrumChunk, false,
                              H5P_DEFAULT),
             H5Dclose, "H5Dcreate2 spectra");
  Id times(createExtendible(file, "time", H5T_NATIVE_DOUBLE, 1, 0, &kTimeChunk, false, H5P_DEFAULT),
           H5Dclose, "H5Dcreate2 time");
  const hsize_t rowShape[2] = {1, columns};
  Id spectrumRow(H5Screate_simple(2, rowShape, nullptr), H5Sclose, "H5Screate_simple");
  Id timeRow(H5Screate_simple(1, rowShape, nullptr), H5Sclose, "H5Screate_simple");
  for (int i = 0; i < count; ++i) {
    const hsize_t rows = static_cast<hsize_t>(i) + 1;
    values[0] = static_cast<float>(i);
    const double t = bench::timeOf(i);

    setRows(spectra, rows, columns);
    Id spectraSpace(H5Dget_space(spectra), H5Sclose, "H5Dget_space");
    selectRow(spectraSpace, rows - 1, columns);
    require(H5Dwrite(spectra, H5T_NATIVE_FLOAT, spectrumRow, spectraSpace, H5P_DEFAULT,
                     values.data()) >= 0,
            "H5Dwrite spectra");

    setRows(times, rows, 1);
    Id timesSpace(H5Dget_space(times), H5Sclose, "H5Dget_space");
    selectRow(timesSpace, rows - 1, 1);
    require(H5Dwrite(times, H5T_NATIVE_DOUBLE, timeRow, timesSpace, H5P_DEFAULT, &t) >= 0,
            "H5Dwrite time");
  }
}

// The program's buffer of one chunk: its rows, each a spectrum, and room for a checksum.
bench::PageArray<float> chunkBuffer(int points, hsize_t rows) {
  const size_t values = static_cast<size_t>(points) * rows;
  bench::PageArray<float> chunk(values + 1);
  bench::PageArray<float> spectrum = bench::spectrumValues(points);
  for (size_t k = 0; k < values; ++k) chunk[k] = spectrum.data()[k % static_cast<size_t>(points)];
  return chunk;
}

void writeTunedOrDirect(const std::string& path, int points, int count, Layout layout,
                        Access access) {
  const auto columns = static_cast<hsize_t>(points);
  const size_t chunkBytes = static_cast<size_t>(points) * layout.chunkRows * sizeof(float);
  Id fileAccess(latestFormat(), H5Pclose, "H5Pcreate");
  Id file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fileAccess), H5Fclose, "H5Fcreate");
  Id spectraAccess(datasetAccess(skipsCache(access, layout)), H5Pclose, "H5Pcreate");
  const hsize_t spectrumChunk[2] = {layout.chunkRows, columns};
  Id spectra(createExtendible(file, "spectra", H5T_NATIVE_FLOAT, 2, columns, spectrumChunk,
                              layout.checksummed, spectraAccess),
             H5Dclose, "H5Dcreate2 spectra");
  Id times(createExtendible(file, "time", H5T_NATIVE_DOUBLE, 1, 0, &kTimeChunk, false, H5P_DEFAULT),
           H5Dclose, "H5Dcreate2 time");
  const hsize_t rowShape[2] = {1, columns};
  Id spectrumRow(H5Screate_simple(2, rowShape, nullptr), H5Sclose, "H5Screate_simple");
  bench::PageArray<float> chunk = chunkBuffer(points, layout.chunkRows);
  auto* chunkStart = reinterpret_cast<uint8_t*>(chunk.data());
  std::vector<double> t(static_cast<size_t>(count));
  Id spectraSpace(H5Dget_space(spectra), H5Sclose, "H5Dget_space");
  hsize_t rows = 0;
  for (int i = 0; i < count; ++i) {
    const auto row = static_cast<hsize_t>(i);
    if (row == rows) {
      rows += kGrowth;
      setRows(spectra, rows, columns);
      spectraSpace.replace(H5Dget_space(spectra), "H5Dget_space");
    }
    float* values = chunk.data() + (row % layout.chunkRows) * columns;
    values[0] = static_cast<float>(i);
    t[row] = bench::timeOf(i);
    if (access == Access::kTuned) {
      selectRow(spectraSpace, row, columns);
      require(
          H5Dwrite(spectra, H5T_NATIVE_FLOAT, spectrumRow, spectraSpace, H5P_DEFAULT, values) >= 0,
          "H5Dwrite spectra");
    } else if ((row + 1) % layout.chunkRows == 0 || i + 1 == count) {
      // The last chunk goes whole: rows past the end are cut off with the extent.
      const hsize_t offset[2] = {row / layout.chunkRows * layout.chunkRows, 0};
      if (layout.checksummed) storeChecksum(chunkStart, chunkBytes);
      const size_t size = chunkBytes + (layout.checksummed ? 4 : 0);
      require(H5Dwrite_chunk(spectra, H5P_DEFAULT, 0, offset, size, chunkStart) >= 0,
              "H5Dwrite_chunk");
    }
  }
  setRows(spectra, static_cast<hsize_t>(count), columns);
  setRows(times, static_cast<hsize_t>(count), 1);
  require(H5Dwrite(times, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, t.data()) >= 0,
          "H5Dwrite time");
}

void writeSeries(const std::string& path, int points, int count, Layout layout, Access access) {
  if (access == Access::kPlain) {
    writePlain(path, points, count);
  } else {
    writeTunedOrDirect(path, points, count, layout, access);
  }
}

// Reads a few spectra back through HDF5's own path, which checks the Fletcher-32 of every
// chunk it reads: the direct writer's checksums and rows must be what HDF5 writes.
void checkSeries(const std::string& path, int points, int count) {
  const auto columns = static_cast<hsize_t>(points);
  Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose, "H5Fopen");
  Id spectra(H5Dopen2(file, "spectra", H5P_DEFAULT), H5Dclose, "H5Dopen2 spectra");
  Id space(H5Dget_space(spectra), H5Sclose, "H5Dget_space");
  const hsize_t rowShape[2] = {1, columns};
  Id spectrumRow(H5Screate_simple(2, rowShape, nullptr), H5Sclose, "H5Screate_simple");
  bench::PageArray<float> values(columns);
  for (const int i : {0, count / 2, count - 1}) {
    selectRow(space, static_cast<hsize_t>(i), columns);
    require(
        H5Dread(spectra, H5T_NATIVE_FLOAT, spectrumRow, space, H5P_DEFAULT, values.data()) >= 0 &&
            values[0] == static_cast<float>(i) && values[1] == 0.5f,
        "HDF5 reads back other spectra than were written");
  }
}

void hdf5Append(benchmark::State& state, Layout layout, Access access) {
  const std::string path = bench::scratchFile("append.h5");
  bench::guarded(state, [&] {
    for (auto _ : state) {
      state.PauseTiming();
      bench::removeFile(path);
      state.ResumeTiming();
      writeSeries(path, pointsOf(state), spectraOf(state), layout, access);
    }
  });
  bench::removeFile(path);
  bench::countSeriesBytes(state);
}

// The files the reading benchmarks of one series share, one a layout; written when first
// needed and removed with the next series'. A checksummed file is written by the direct
// writer and checked through HDF5's filter, the others through HDF5's own writing path.
const std::string& readFile(int points, int count, Layout layout) {
  static std::pair<int, int> series;
  static std::map<Layout, std::string> files;
  if (series != std::pair(points, count)) {
    for (const auto& [unused, path] : files) bench::removeFile(path);
    files.clear();
    series = {points, count};
  }
  auto found = files.find(layout);
  if (found == files.end()) {
    const std::string path = bench::scratchFile("read-" + std::to_string(layout.chunkRows) +
                                                (layout.checksummed ? "-fletcher32" : "") + ".h5");
    writeSeries(path, points, count, layout, layout.checksummed ? Access::kDirect : Access::kTuned);
    checkSeries(path, points, count);
    found = files.emplace(layout, path).first;
  }
  return found->second;
}

void readPlain(benchmark::State& state, const std::string& path, const std::vector<int>& order) {
  const auto columns = static_cast<hsize_t>(pointsOf(state));
  bench::PageArray<float> values(columns);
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
}

std::vector<double> readTimes(hid_t file, int count) {
  Id times(H5Dopen2(file, "time", H5P_DEFAULT), H5Dclose, "H5Dopen2 time");
  std::vector<double> t(static_cast<size_t>(count));
  require(H5Dread(times, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, t.data()) >= 0,
          "H5Dread time");
  return t;
}

void readTuned(benchmark::State& state, const std::string& path, const std::vector<int>& order,
               Layout layout) {
  const auto columns = static_cast<hsize_t>(pointsOf(state));
  bench::PageArray<float> values(columns);
  for (auto _ : state) {
    Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose, "H5Fopen");
    Id spectraAccess(datasetAccess(skipsCache(Access::kTuned, layout)), H5Pclose, "H5Pcreate");
    Id spectra(H5Dopen2(file, "spectra", spectraAccess), H5Dclose, "H5Dopen2 spectra");
    const std::vector<double> t = readTimes(file, spectraOf(state));
    Id spectraSpace(H5Dget_space(spectra), H5Sclose, "H5Dget_space");
    const hsize_t rowShape[2] = {1, columns};
    Id spectrumRow(H5Screate_simple(2, rowShape, nullptr), H5Sclose, "H5Screate_simple");
    for (int i : order) {
      selectRow(spectraSpace, static_cast<hsize_t>(i), columns);
      require(H5Dread(spectra, H5T_NATIVE_FLOAT, spectrumRow, spectraSpace, H5P_DEFAULT,
                      values.data()) >= 0,
              "H5Dread spectra");
      benchmark::DoNotOptimize(values.data());
      benchmark::DoNotOptimize(t[static_cast<size_t>(i)]);
    }
  }
}

// A chunk read is kept while the next row lies in it, as a program reading in order would.
// A row of a chunk of many is copied into the caller's array, where H5Dread and the container
// put it; a chunk of one row is read straight into that array.
void readDirect(benchmark::State& state, const std::string& path, const std::vector<int>& order,
                Layout layout) {
  const int points = pointsOf(state);
  const auto columns = static_cast<hsize_t>(points);
  const size_t chunkBytes = static_cast<size_t>(points) * layout.chunkRows * sizeof(float);
  bench::PageArray<float> chunk(static_cast<size_t>(points) * layout.chunkRows + 1);
  auto* chunkStart = reinterpret_cast<uint8_t*>(chunk.data());
  bench::PageArray<float> values(static_cast<size_t>(points));
  for (auto _ : state) {
    Id file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose, "H5Fopen");
    Id spectra(H5Dopen2(file, "spectra", H5P_DEFAULT), H5Dclose, "H5Dopen2 spectra");
    const std::vector<double> t = readTimes(file, spectraOf(state));
    hsize_t held = ~hsize_t{0};
    for (int i : order) {
      const auto row = static_cast<hsize_t>(i);
      const hsize_t first = row / layout.chunkRows * layout.chunkRows;
      if (first != held) {
        const hsize_t offset[2] = {first, 0};
        uint32_t filters = 0;
        require(H5Dread_chunk(spectra, H5P_DEFAULT, offset, &filters, chunkStart) >= 0,
                "H5Dread_chunk");
        require(!layout.checksummed || checksumHolds(chunkStart, chunkBytes), "Fletcher-32");
        held = first;
      }
      const float* spectrum = chunk.data() + (row - first) * columns;
      if (layout.chunkRows > 1) {
        std::memcpy(values.data(), spectrum, columns * sizeof(float));
        spectrum = values.data();
      }
      benchmark::DoNotOptimize(spectrum);
      benchmark::DoNotOptimize(t[static_cast<size_t>(i)]);
    }
  }
}

void hdf5Read(benchmark::State& state, Layout layout, Access access, bool random) {
  const std::vector<int> order = bench::readingOrder(spectraOf(state), random);
  bench::guarded(state, [&] {
    const std::string& path = readFile(pointsOf(state), spectraOf(state), layout);
    if (access == Access::kPlain) {
      readPlain(state, path, order);
    } else if (access == Access::kTuned) {
      readTuned(state, path, order, layout);
    } else {
      readDirect(state, path, order, layout);
    }
  });
  bench::countSeriesBytes(state);
}

struct Variant {
  const char* name;
  Access access;
  bool checksummed;
};
constexpr Variant kVariants[] = {{"hdf5_tuned", Access::kTuned, false},
                                 {"hdf5_direct", Access::kDirect, false},
                                 {"hdf5_fletcher32", Access::kTuned, true},
                                 {"hdf5_direct_fletcher32", Access::kDirect, true}};

void add(const std::string& name, std::vector<int64_t> arguments,
         std::function<void(benchmark::State&)> function) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(function))
      ->Args(arguments)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

namespace bench {

// Named NAME_append, NAME_read and NAME_read_random; all but plain take the rows of a chunk
// as a third argument.
void registerHdf5Benchmarks(int64_t bytes, int64_t spectra) {
  const Layout plain{1, false};
  add("hdf5_append", {bytes, spectra},
      [=](benchmark::State& s) { hdf5Append(s, plain, Access::kPlain); });
  add("hdf5_read", {bytes, spectra},
      [=](benchmark::State& s) { hdf5Read(s, plain, Access::kPlain, false); });
  add("hdf5_read_random", {bytes, spectra},
      [=](benchmark::State& s) { hdf5Read(s, plain, Access::kPlain, true); });
  std::vector<hsize_t> chunkRows = {1};
  if (bytes <= 1024) chunkRows.push_back(64);
  for (const hsize_t rows : chunkRows) {
    for (const Variant& variant : kVariants) {
      const Layout layout{rows, variant.checksummed};
      const Access access = variant.access;
      const std::vector<int64_t> arguments = {bytes, spectra, static_cast<int64_t>(rows)};
      const std::string name = variant.name;
      add(name + "_append", arguments, [=](benchmark::State& s) { hdf5Append(s, layout, access); });
      add(name + "_read", arguments,
          [=](benchmark::State& s) { hdf5Read(s, layout, access, false); });
      add(name + "_read_random", arguments,
          [=](benchmark::State& s) { hdf5Read(s, layout, access, true); });
    }
  }
}

}  // namespace bench
