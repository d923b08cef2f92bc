// Real SPC files from SPC_SAMPLES_DIR (skipped when the folder is absent): every file of
// the format opens with the spectra and points that manifest.tsv announces, the files that
// only share the extension are refused, some values are checked against their bytes, and
// every file saved unchanged opens again with the same content (most as the same bytes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "access/spectrum_document.h"
#include "base/failure.h"
#include "coding/little_endian.h"
#include "spc/spc_layout.h"
#include "spc/spc_reader.h"
#include "support/expect_failure.h"
#include "test_support/temp_folder.h"

namespace pellix {
namespace {

using test::failsWith;

const std::string kSamples = SPC_SAMPLES_DIR;

std::string samplePath(const std::string& name) {
  return (std::filesystem::path(kSamples) / name).string();
}

bool haveSamples() { return std::filesystem::exists(samplePath("manifest.tsv")); }

// Every test of the samples is skipped when they are not there. A document opens a file
// exclusively, so each test opens copies in its own folder: tests that run at the same
// time (and other programs reading the samples) never find a sample held.
class Samples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveSamples()) GTEST_SKIP() << "no samples at " << kSamples;
  }

  // The path of this test's copy of the sample `name`.
  std::string copyOf(const std::string& name) const {
    const std::string copy = folder.path(std::filesystem::path(name).filename().string());
    std::filesystem::copy_file(samplePath(name), copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

  test_support::TempFolder folder;
};

// One row of manifest.tsv, by column name.
using Row = std::map<std::string, std::string>;

std::vector<Row> manifest() {
  std::ifstream in(samplePath("manifest.tsv"));
  std::vector<std::string> names;
  std::vector<Row> rows;
  std::string line;
  auto split = [](const std::string& text) {
    std::vector<std::string> fields;
    std::stringstream stream(text);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    if (!text.empty() && text.back() == '\t') fields.emplace_back();
    return fields;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = split(line);
    if (names.empty()) {
      names = fields;
      continue;
    }
    Row row;
    for (size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

// The leading integer of a manifest field: "19(walked)" is 19, "1602" is 1602.
long leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

std::vector<uint8_t> sampleBytes(const std::string& name) {
  return test_support::readBytes(samplePath(name));
}

int32_t i32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

// The point counts of a file with an X array per spectrum, walked from its own bytes:
// subheader, subnpts X floats, subnpts Y values of 4 bytes (2 with TSPREC).
std::vector<int32_t> walkedPointCounts(const std::vector<uint8_t>& b) {
  const bool multi = (b[0] & 0x04) != 0;
  const int32_t spectra = multi ? i32At(b, 24) : 1;
  std::vector<int32_t> counts;
  size_t at = 512;
  for (int32_t s = 0; s < spectra; ++s) {
    const int32_t n = i32At(b, at + 16);
    const auto exponent = static_cast<int8_t>(multi ? b[at + 1] : b[3]);
    const size_t width = (b[0] & 0x01) != 0 && exponent != -128 ? 2 : 4;
    counts.push_back(n);
    at += 32 + static_cast<size_t>(n) * (4 + width);
  }
  return counts;
}

TEST_F(Samples, ManifestListsTheWholeSet) {
  const std::vector<Row> rows = manifest();
  EXPECT_EQ(rows.size(), 194u);
  size_t ofTheFormat = 0;
  for (const Row& row : rows)
    ofTheFormat += row.at("fversn") == "0x4b" || row.at("fversn") == "0x4d";
  EXPECT_EQ(ofTheFormat, 189u);
}

TEST_F(Samples, EveryFileOfTheFormatOpensWithItsSpectraAndPoints) {
  SpectrumDocument document;
  for (const Row& row : manifest()) {
    const std::string& name = row.at("file");
    const std::string& version = row.at("fversn");
    if (version != "0x4b" && version != "0x4d") continue;
    SCOPED_TRACE(name);
    ASSERT_NO_THROW(document.openFile(copyOf(name)));
    const bool multi = row.at("flags").find("TMULTI") != std::string::npos;
    const long spectra = multi ? leadingNumber(row.at("fnsub")) : 1;
    ASSERT_EQ(document.noOfSpectra(), spectra);
    const bool xPerSpectrum = row.at("flags").find("TXYXYS") != std::string::npos &&
                              row.at("flags").find("TXVALS") != std::string::npos;
    if (xPerSpectrum) {
      const std::vector<int32_t> counts = walkedPointCounts(sampleBytes(name));
      ASSERT_EQ(counts.size(), static_cast<size_t>(spectra));
      std::set<int32_t> distinct;
      for (int32_t s = 0; s < spectra; ++s) {
        EXPECT_EQ(document.getNoOfPoints(s), counts[static_cast<size_t>(s)]) << s;
        distinct.insert(document.getNoOfPoints(s));
      }
      // The manifest names the first counts and how many distinct ones there are.
      const std::string& announced = row.at("subnpts");
      EXPECT_NE(distinct.count(static_cast<int32_t>(leadingNumber(announced))), 0u) << announced;
      const size_t open = announced.find('(');
      if (open != std::string::npos) {
        EXPECT_EQ(distinct.size(), static_cast<size_t>(leadingNumber(announced.substr(open + 1))));
      }
    } else {
      const long points = leadingNumber(row.at("fnpts"));
      for (int32_t s = 0; s < spectra; ++s) ASSERT_EQ(document.getNoOfPoints(s), points) << s;
    }
    // Every spectrum's arrays can be taken out whole.
    for (int32_t s = 0; s < document.noOfSpectra(); ++s) {
      const auto n = static_cast<size_t>(document.getNoOfPoints(s));
      std::vector<double> x(n), y(n);
      document.getSpectrumData(s, static_cast<int32_t>(n), x.data(), y.data());
    }
    const long logOffset = leadingNumber(row.at("flogoff"));
    const long dataBytes = logOffset == 0 ? 0 : leadingNumber(row.at("logbins"));
    EXPECT_EQ(document.sizeOfLogData(), dataBytes);
  }
}

TEST_F(Samples, FilesThatOnlyShareTheExtensionAreRefused) {
  SpectrumDocument document;
  size_t refused = 0;
  for (const Row& row : manifest()) {
    const std::string& version = row.at("fversn");
    if (version == "0x4b" || version == "0x4d") continue;
    const std::string& name = row.at("file");
    EXPECT_TRUE(failsWith([&] { document.openFile(copyOf(name)); }, message::kArraysCanNotBeFound))
        << name;
    EXPECT_EQ(document.noOfSpectra(), 0) << name;
    ++refused;
  }
  EXPECT_EQ(refused, 5u);
}

struct Value {
  const char* file;
  int32_t spectrum;
  int32_t point;  // -1: the last point
  double x;
  double y;
};

// Values worked out from the files' bytes: X from ffirst/flast or the stored floats, Y the
// stored integer times 2^exponent / 2^32 (2^16 for 16-bit), or the stored float.
TEST_F(Samples, ValuesMatchTheirBytes) {
  const Value values[] = {
      // Evenly spaced, 32-bit integers, exponent 2.
      {"BENZENE.SPC", 0, 0, 449.42996215820312, 0.10155998170375824},
      {"BENZENE.SPC", 0, -1, 4000.5, 0.015135996043682098},
      // Old header, a multifile of word-swapped 32-bit integers with negative exponents.
      {"CONTOUR.SPC", 0, 0, 3132.38818359375, 5.2821655117440969e-05},
      {"CONTOUR.SPC", 18, 0, 3132.38818359375, 5.3353003750089556e-05},
      {"CONTOUR.SPC", 18, -1, 2789.059814453125, 5.3353003750089556e-05},
      // Old header, 350 spectra of 16-bit integers.
      {"LC_DIODE_ARRAY.SPC", 0, 0, 190.0, 0.004077911376953125},
      {"LC_DIODE_ARRAY.SPC", 349, -1, 370.0, 1.52587890625e-05},
      // An integer spectrum (exponent 4) followed by float spectra.
      {"nir.spc", 0, 0, 1100.0, 0.00020048394799232483},
      {"nir.spc", 19, 0, 1100.0, 0.0004443895595613867},
      {"nir.spc", 19, -1, 2498.0, 2.5556952095939778e-05},
      // An X array per spectrum and a subfile directory; 16-bit integers.
      {"m_xyxy.spc", 0, 0, 43.900001525878906, 6823.0},
      {"m_xyxy.spc", 0, -1, 25.850000381469727, 3144.0},
      {"m_xyxy.spc", 511, -1, 27.950000762939453, 11019.0},
      // An X array and no directory.
      {"ms.spc", 0, 0, 42.0, 1884.0},
      {"ms.spc", 0, -1, 413.0, 317.0},
      // One X array, 32-bit integers, exponent 21.
      {"s_xy.spc", 0, 0, 1.0866667032241821, 45333.0},
      {"s_xy.spc", 0, -1, 6.0171666145324707, 22761.0},
      // Exponents -2 to 2 per spectrum.
      {"4d_map.spc", 120, 0, 798.3953857421875, 0.13007840514183044},
      {"4d_map.spc", 120, -1, 2001.77392578125, 0.18936346471309662},
  };
  SpectrumDocument document;
  for (const Value& v : values) {
    document.openFile(copyOf(v.file));
    const int32_t point = v.point >= 0 ? v.point : document.getNoOfPoints(v.spectrum) - 1;
    double x = 0, y = 0;
    document.getDataPoint(v.spectrum, point, &x, &y);
    EXPECT_EQ(x, v.x) << v.file << " " << v.spectrum << " " << point;
    EXPECT_EQ(y, v.y) << v.file << " " << v.spectrum << " " << point;
  }
}

// The float values of every new-form float file equal the floats in its bytes: the first Y
// value of spectrum 0 after the header, any common X array and the subheader.
TEST_F(Samples, FirstValueOfEveryFloatFileMatchesItsBytes) {
  SpectrumDocument document;
  size_t checked = 0;
  for (const Row& row : manifest()) {
    if (row.at("fversn") != "0x4b" || row.at("fexp") != "-128" || row.at("subexps") != "-128" ||
        row.at("flags").find("TXYXYS") != std::string::npos) {
      continue;
    }
    const std::string& name = row.at("file");
    const std::vector<uint8_t> b = sampleBytes(name);
    const bool commonX = row.at("flags").find("TXVALS") != std::string::npos;
    const size_t at =
        512 + (commonX ? 4 * static_cast<size_t>(leadingNumber(row.at("fnpts"))) : 0) + 32;
    float stored;
    std::memcpy(&stored, b.data() + at, 4);
    document.openFile(copyOf(name));
    double x = 0, y = 0;
    document.getDataPoint(0, 0, &x, &y);
    EXPECT_EQ(y, static_cast<double>(stored)) << name;
    if (commonX) {
      float firstX;
      std::memcpy(&firstX, b.data() + 512, 4);
      EXPECT_EQ(x, static_cast<double>(firstX)) << name;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100u);
}

// wplanes.spc was published with a text export of its 30 spectra (X, then one column per
// spectrum, five significant digits).
TEST_F(Samples, WplanesMatchesItsPublishedExport) {
  SpectrumDocument document;
  document.openFile(copyOf("wplanes.spc"));
  ASSERT_EQ(document.noOfSpectra(), 30);
  std::ifstream in(samplePath("reference/wplanes.txt"));
  std::string line;
  int32_t point = 0;
  while (std::getline(in, line) && !line.empty()) {
    std::stringstream stream(line);
    std::string field;
    std::vector<double> columns;
    while (std::getline(stream, field, ',')) columns.push_back(std::strtod(field.c_str(), nullptr));
    ASSERT_EQ(columns.size(), 31u) << point;
    for (int32_t s = 0; s < 30; ++s) {
      double x = 0, y = 0;
      document.getDataPoint(s, point, &x, &y);
      EXPECT_NEAR(x, columns[0], 1e-4 * std::fabs(columns[0])) << point;
      EXPECT_NEAR(y, columns[static_cast<size_t>(s) + 1],
                  1e-4 * std::fabs(columns[static_cast<size_t>(s) + 1]) + 1e-9)
          << s << " " << point;
    }
    ++point;
  }
  EXPECT_EQ(point, document.getNoOfPoints(0));
}

TEST_F(Samples, HeaderPropertiesOfRealFiles) {
  SpectrumDocument document;
  document.openFile(copyOf("CONTOUR.SPC"));  // an old header
  EXPECT_EQ(document.comments(),
            "Subfiles are the Same Portion of POLYS Multiplied by a Sine Wave.");
  EXPECT_EQ(document.date(), "9/3/1997");
  EXPECT_EQ(document.time(), "8:46");
  EXPECT_EQ(document.xAxisTitle(), "Wavenumbers / cm-1");
  EXPECT_EQ(document.yAxisTitle(), "Absorbance");
  EXPECT_EQ(document.getZIndex(18), 1);
  document.openFile(copyOf("LC_DIODE_ARRAY.SPC"));
  EXPECT_EQ(document.getZIndex(349), 3);  // 3.49
}

TEST_F(Samples, LogBlocksOfRealFiles) {
  SpectrumDocument document;
  document.openFile(copyOf("FID.SPC"));  // data bytes and text
  EXPECT_EQ(document.sizeOfLogData(), 32768);
  EXPECT_EQ(document.logText().size(), 171u);
  document.openFile(copyOf("test_input.spc"));  // runs 172 bytes past the end
  EXPECT_EQ(document.sizeOfLogData(), 0);
  EXPECT_EQ(document.logText().size(), 740u);
  document.openFile(copyOf("wplanes.spc"));  // a disk area and no text
  EXPECT_EQ(document.sizeOfLogData(), 0);
  EXPECT_EQ(document.logText(), "");
  document.openFile(copyOf("LabRam-1.spc"));  // a log header alone
  EXPECT_EQ(document.logText(), "");
  document.openFile(copyOf("20170410EDL_L01_cell01_c1.spc"));
  EXPECT_EQ(document.logText().size(), 619u);
}

// Real files with bytes of their headers, subheaders and log headers changed, or cut short:
// each is read safely (spectra with points, X as long as Y) or refused with the message.
TEST_F(Samples, DamagedRealFilesAreReadSafelyOrRefused) {
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  size_t read = 0, refused = 0;
  for (const Row& row : manifest()) {
    const std::vector<uint8_t> original = sampleBytes(row.at("file"));
    if (original.size() < 600) continue;
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> damaged = original;
      for (int change = 0; change < 3; ++change) {
        // Mostly the header's counts and the first subheader, sometimes anywhere.
        const size_t at = next() % 2 == 0 ? next() % 560 : next() % damaged.size();
        const uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, static_cast<uint8_t>(next())};
        damaged[at] = values[next() % 5];
      }
      if (round % 3 == 2) damaged.resize(next() % damaged.size());
      try {
        const spc::Content c = spc::readSpc(damaged);
        ASSERT_FALSE(c.spectra.empty());
        for (const spc::Spectrum& s : c.spectra) {
          ASSERT_GE(s.points(), 1u);
          ASSERT_EQ(s.x->size(), s.points());
        }
        ++read;
      } catch (const Failure& failure) {
        ASSERT_STREQ(failure.message(), message::kArraysCanNotBeFound) << row.at("file");
        ++refused;
      }
    }
  }
  EXPECT_GT(read, 0u);
  EXPECT_GT(refused, 0u);
}

// New-form files that saving does not give back byte for byte, and why. Old-form files
// (fversn 0x4D) never are: they are written with the new header.
struct Normalised {
  const char* file;
  const char* why;
  bool prefix;  // the saved file is the original up to where the dropped bytes begin
};
const Normalised kNormalised[] = {
    {"BARBITUATES.SPC",
     "X array per spectrum with a subfile directory: fnpts 0, no directory, log moved up", false},
    {"DRUG_SAMPLE.SPC",
     "X array per spectrum with a subfile directory: fnpts 0, no directory, log moved up", false},
    {"DRUG_SAMPLE_PEAKS.SPC",
     "X array per spectrum with a subfile directory: fnpts 0, no directory, log moved up", false},
    {"m_xyxy.spc", "X array per spectrum with a subfile directory: fnpts 0, no directory", false},
    {"ms.spc", "1056 bytes after the declared data", true},
    {"nCal_Qontor785_z005H12_100_1x3s.spc", "one byte after the log block", true},
    {"raman-sion.spc", "one byte after the log block", true},
    {"IG_BKGND.SPC", "2196 bytes between the data and the log block: the log moves up", false},
    {"LabRam-1.spc", "a log header with neither data nor text: no block, flogoff 0", false},
    {"wplanes.spc", "a log of a disk area alone: no block, flogoff 0", false},
    {"test_input.spc", "a log block past the end of the file: logsizd counts what is there", false},
};

const Normalised* normalisation(const std::string& file) {
  for (const Normalised& n : kNormalised) {
    if (file == n.file) return &n;
  }
  return nullptr;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every file of the format, opened and saved, opens again with the same header (but for
// what saving sets: flogoff, and fnpts of an X array per spectrum), subheaders, X and Y to
// the bit, and log; saving that again gives the same bytes. New-form files are the same
// bytes as the original unless kNormalised says why not.
TEST_F(Samples, EveryFileSavedUnchangedOpensWithTheSameContent) {
  size_t identical = 0;
  for (const Row& row : manifest()) {
    const std::string& name = row.at("file");
    const std::string& version = row.at("fversn");
    if (version != "0x4b" && version != "0x4d") continue;
    SCOPED_TRACE(name);
    SpectrumDocument original;
    original.openFile(copyOf(name));
    const std::string saved = folder.path("saved.spc");
    ASSERT_NO_THROW(original.saveFile(saved));
    SpectrumDocument again;
    ASSERT_NO_THROW(again.openFile(saved));

    const spc::Content& a = original.content();
    const spc::Content& b = again.content();
    spc::HeaderImage expectedHeader = a.header;
    if (a.layout == spc::kLayoutXPerSpectrum)
      little_endian::store<int32_t>(expectedHeader.data() + spc::header::kFnpts, 0);
    EXPECT_TRUE(b.header == expectedHeader);
    ASSERT_EQ(b.spectra.size(), a.spectra.size());
    for (size_t s = 0; s < a.spectra.size(); ++s) {
      EXPECT_TRUE(b.spectra[s].subheader == a.spectra[s].subheader) << s;
      EXPECT_TRUE(sameBits(*b.spectra[s].x, *a.spectra[s].x)) << s;
      EXPECT_TRUE(sameBits(b.spectra[s].y.values(), a.spectra[s].y.values())) << s;
    }
    EXPECT_EQ(b.logBytes, a.logBytes);
    EXPECT_EQ(b.logText, a.logText);
    EXPECT_EQ(b.hasLog, !a.logBytes.empty() || !a.logText.empty());

    const std::vector<uint8_t> first = test_support::readBytes(saved);
    const std::string savedAgain = folder.path("saved-again.spc");
    again.saveFile(savedAgain);
    EXPECT_EQ(test_support::readBytes(savedAgain), first);

    if (version != "0x4b") continue;
    const std::vector<uint8_t> bytes = sampleBytes(name);
    const Normalised* normalised = normalisation(name);
    if (normalised == nullptr) {
      EXPECT_EQ(first, bytes);
      identical += first == bytes;
    } else if (normalised->prefix) {
      ASSERT_LT(first.size(), bytes.size()) << normalised->why;
      EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin())) << normalised->why;
    } else {
      EXPECT_NE(first, bytes) << "no longer normalised: " << normalised->why;
    }
  }
  EXPECT_EQ(identical, 172u);
}

}  // namespace
}  // namespace pellix
