// The SPC component on a file of 1,000 spectra of 4,096 points, with float and with 32-bit
// integer Y values: OpenFile and SaveFile against reading and writing the same bytes with
// plain calls, ExportToAscii against a plain fprintf("%lg") loop writing the same text, and
// the memory OpenFile holds at its peak.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coding/little_endian.h"
#include "pellix/entry_points.h"
#include "pellix/pellix.h"
#include "spc/spc_layout.h"
#include "support/allocation_counter.h"
#include "support/bench_support.h"

namespace {

namespace spc = pellix::spc;
namespace h = pellix::spc::header;
namespace sub = pellix::spc::subheader;
using bench::require;

constexpr int kSpectra = 1000;
constexpr int kPoints = 4096;
constexpr int64_t kTotalPoints = int64_t{kSpectra} * kPoints;
constexpr size_t kFileSize =
    spc::kHeaderSize + size_t{kSpectra} * (spc::kSubheaderSize + 4 * kPoints);

enum class Encoding { kFloat, kInt32 };

const char* nameOf(Encoding encoding) { return encoding == Encoding::kFloat ? "float" : "int32"; }

// A measured-looking spectrum: a slow wave over a rising baseline, different in every spectrum.
double valueAt(int spectrum, int point) {
  return 1000.0 + 800.0 * std::sin(0.003 * point + 0.05 * spectrum) + 0.0137 * point;
}

// Evenly spaced X, one subheader and exponent per spectrum. Integers are stored with
// exponent 16: Y = n / 65536.
std::vector<uint8_t> spcFileBytes(Encoding encoding) {
  const int8_t exponent = encoding == Encoding::kFloat ? spc::kFloatExponent : 16;
  std::vector<uint8_t> bytes(kFileSize);
  uint8_t* header = bytes.data();
  header[h::kFtflgs] = spc::kTmulti;
  header[h::kFversn] = spc::kVersionNew;
  header[h::kFexp] = static_cast<uint8_t>(exponent);
  little_endian::store<int32_t>(header + h::kFnpts, kPoints);
  little_endian::store<double>(header + h::kFfirst, 400.0);
  little_endian::store<double>(header + h::kFlast, 3500.0);
  little_endian::store<int32_t>(header + h::kFnsub, kSpectra);
  header[h::kFxtype] = 13;  // Raman shift
  uint8_t* at = bytes.data() + spc::kHeaderSize;
  for (int s = 0; s < kSpectra; ++s) {
    at[sub::kSubexp] = static_cast<uint8_t>(exponent);
    little_endian::store<uint16_t>(at + sub::kSubindx, static_cast<uint16_t>(s));
    little_endian::store<float>(at + sub::kSubtime, 0.5f * static_cast<float>(s));
    at += spc::kSubheaderSize;
    for (int i = 0; i < kPoints; ++i, at += 4) {
      if (encoding == Encoding::kFloat) {
        little_endian::store<float>(at, static_cast<float>(valueAt(s, i)));
      } else {
        little_endian::store<int32_t>(at,
                                      static_cast<int32_t>(std::lround(valueAt(s, i) * 65536.0)));
      }
    }
  }
  return bytes;
}

// The file of each encoding, written once when first needed.
const std::string& spcFile(Encoding encoding) {
  static std::string paths[2];
  std::string& path = paths[static_cast<int>(encoding)];
  if (path.empty()) {
    const std::vector<uint8_t> bytes = spcFileBytes(encoding);
    const std::string name =
        bench::scratchFile(std::string("spectra-") + nameOf(encoding) + ".spc");
    bench::RawFile(name, bench::RawFile::Mode::kCreate).write(0, bytes.data(), bytes.size());
    path = name;
  }
  return path;
}

class Bstr {
 public:
  explicit Bstr(const std::string& ascii) {
    const std::u16string wide(ascii.begin(), ascii.end());
    value_ = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                               static_cast<UINT>(wide.size()));
    require(value_ != nullptr, "SysAllocStringLen");
  }
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// One PellixCom object, made as a Linux client makes it: from the module's class factory.
class Component {
 public:
  Component() {
    IClassFactory* factory = nullptr;
    require(DllGetClassObject(CLSID_PellixCom, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)) == S_OK,
            "DllGetClassObject");
    const HRESULT made =
        factory->CreateInstance(nullptr, IID_IPellixCom, reinterpret_cast<void**>(&object_));
    factory->Release();
    require(made == S_OK, "CreateInstance");
  }
  ~Component() { object_->Release(); }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  void open(const Bstr& path) { require(object_->OpenFile(path.get()) == S_OK, "OpenFile"); }
  void save(const Bstr& path) { require(object_->SaveFile(path.get()) == S_OK, "SaveFile"); }
  void exportText(const Bstr& path) {
    require(object_->ExportToAscii(path.get()) == S_OK, "ExportToAscii");
  }

  // X (the same for all) and the Y values of every spectrum.
  void spectra(std::vector<double>& x, std::vector<std::vector<double>>& y) {
    x.resize(kPoints);
    y.assign(kSpectra, std::vector<double>(kPoints));
    for (int s = 0; s < kSpectra; ++s) {
      require(
          object_->GetSpectrumData(s, kPoints, x.data(), y[static_cast<size_t>(s)].data()) == S_OK,
          "GetSpectrumData");
    }
  }

 private:
  IPellixCom* object_ = nullptr;
};

void countFileBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void componentOpen(benchmark::State& state, Encoding encoding) {
  bench::guarded(state, [&] {
    const Bstr path(spcFile(encoding));
    Component component;
    for (auto _ : state) component.open(path);
  });
  countFileBytes(state);
}

// Opening the file and reading it whole into memory the program already holds.
void rawRead(benchmark::State& state, Encoding encoding) {
  bench::guarded(state, [&] {
    const std::string& path = spcFile(encoding);
    bench::PageArray<uint8_t> buffer(kFileSize);
    for (auto _ : state) {
      bench::RawFile file(path, bench::RawFile::Mode::kRead);
      file.read(0, buffer.data(), kFileSize);
      benchmark::DoNotOptimize(buffer.data());
    }
  });
  countFileBytes(state);
}

void componentSave(benchmark::State& state, Encoding encoding) {
  const std::string saved = bench::scratchFile("saved.spc");
  bench::guarded(state, [&] {
    Component component;
    component.open(Bstr(spcFile(encoding)));
    const Bstr path(saved);
    for (auto _ : state) component.save(path);
  });
  bench::removeFile(saved);
  countFileBytes(state);
}

// Writing the file's bytes to a new file; with `synced`, also waiting for them to reach the
// disk, as saving does.
void rawWrite(benchmark::State& state, Encoding encoding, bool synced) {
  const std::string written = bench::scratchFile("written.spc");
  bench::guarded(state, [&] {
    const std::vector<uint8_t> bytes = spcFileBytes(encoding);
    for (auto _ : state) {
      bench::RawFile file(written, bench::RawFile::Mode::kCreate);
      file.write(0, bytes.data(), bytes.size());
      if (synced) file.sync();
    }
  });
  bench::removeFile(written);
  countFileBytes(state);
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The export as a plain C program writes it: X of each point, then the Y of every spectrum.
void printText(const std::string& path, const std::vector<double>& x,
               const std::vector<std::vector<double>>& y) {
  FILE* file = std::fopen(path.c_str(), "wb");
  require(file != nullptr, "fopen");
  for (size_t i = 0; i < x.size(); ++i) {
    std::fprintf(file, "%lg", x[i]);
    for (const std::vector<double>& spectrum : y) std::fprintf(file, "\t%lg", spectrum[i]);
    std::fputs("\r\n", file);
  }
  require(std::fclose(file) == 0, "fclose");
}

// Throughput in bytes of text, the same count for both sides.
void countTextBytes(benchmark::State& state, size_t textBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * textBytes));
}

void componentExport(benchmark::State& state, Encoding encoding) {
  const std::string exported = bench::scratchFile("exported.txt");
  const std::string printed = bench::scratchFile("printed.txt");
  size_t textBytes = 0;
  bench::guarded(state, [&] {
    Component component;
    component.open(Bstr(spcFile(encoding)));
    const Bstr path(exported);
    // The figures compare equal work only when both write the same text.
    component.exportText(path);
    std::vector<double> x;
    std::vector<std::vector<double>> y;
    component.spectra(x, y);
    printText(printed, x, y);
    const std::string text = contentOf(exported);
    require(text == contentOf(printed), "the export differs from the fprintf text");
    textBytes = text.size();
    for (auto _ : state) component.exportText(path);
  });
  bench::removeFile(exported);
  bench::removeFile(printed);
  countTextBytes(state, textBytes);
}

void printfExport(benchmark::State& state, Encoding encoding) {
  const std::string printed = bench::scratchFile("printed.txt");
  size_t textBytes = 0;
  bench::guarded(state, [&] {
    std::vector<double> x;
    std::vector<std::vector<double>> y;
    {
      Component component;
      component.open(Bstr(spcFile(encoding)));
      component.spectra(x, y);
    }
    for (auto _ : state) printText(printed, x, y);
    textBytes = contentOf(printed).size();
  });
  bench::removeFile(printed);
  countTextBytes(state, textBytes);
}

// The most memory held during OpenFile on a new object, beyond what was held before it,
// beside the file's size plus 16 bytes per point.
void componentOpenMemory(benchmark::State& state, Encoding encoding) {
  size_t most = 0;
  bench::guarded(state, [&] {
    const Bstr path(spcFile(encoding));
    for (auto _ : state) {
      Component component;
      const size_t before = bench::allocations::current();
      bench::allocations::resetPeak();
      component.open(path);
      most = std::max(most, bench::allocations::peak() - before);
    }
  });
  state.counters["peak_bytes"] = static_cast<double>(most);
  state.counters["file_and_16_per_point"] = static_cast<double>(kFileSize + 16 * kTotalPoints);
}

void registerAll() {
  for (const Encoding encoding : {Encoding::kFloat, Encoding::kInt32}) {
    const std::string suffix = std::string("/") + nameOf(encoding);
    const auto add = [&](const std::string& name, auto function) {
      return benchmark::RegisterBenchmark(
                 (name + suffix).c_str(),
                 [=](benchmark::State& state) { function(state, encoding); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add("spc_open", componentOpen);
    add("raw_read_spc", rawRead);
    add("spc_save", componentSave);
    add("raw_write_spc", [](benchmark::State& state, Encoding e) { rawWrite(state, e, false); });
    add("raw_write_synced_spc",
        [](benchmark::State& state, Encoding e) { rawWrite(state, e, true); });
    // Each export takes a large part of a second: a fixed count, the same in every repetition.
    add("spc_export", componentExport)->Iterations(5);
    add("fprintf_export", printfExport)->Iterations(2);
    add("spc_open_memory", componentOpenMemory)->Iterations(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return bench::runBenchmarks(argc, argv);
}
