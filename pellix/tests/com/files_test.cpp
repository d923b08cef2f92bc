// Saving, text export, the clipboard and the log through the binary interface, as a client
// sees them: files byte for byte, clipboard text, error information.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/clipboard.h"
#include "support/com_helpers.h"
#include "support/component.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

using test_support::readBytes;
using test_support::TempFolder;

namespace pellix::test {
namespace {

// Turns each byte into one UTF-16 unit, which is right for ASCII text alone.
std::u16string widened(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string textOfFile(const std::string& path) {
  const std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Reads a little-endian 32-bit integer: bytes 47 00 00 00 (hex) give 71. The top byte is made
// unsigned before the shift, as 0x80 or more would not fit a signed int there. The caller must
// make sure that four bytes are present, since the indexing is unchecked.
int32_t i32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so tests may use object without
    // checking it.
    ASSERT_EQ(component.create(nullptr, IID_IPellixCom, object.out()), S_OK);
    ASSERT_TRUE(object);
    // Takes whatever error information is left on the thread, so that a test does not mistake it
    // for its own.
    takeErrorInfo();
  }

  ComPtr<IPellixCom> create() {
    ComPtr<IPellixCom> created;
    // EXPECT, because the ASSERT macros return without a value and do not compile in a function
    // that returns one.
    EXPECT_EQ(component.create(nullptr, IID_IPellixCom, created.out()), S_OK);
    return created;
  }

  // Two spectra of three points: X 1, 2, 3; Y (0.5, 0.25, 0.125) and (10, 20, 30).
  void setTwoSpectra() {
    // These fractions are exact in binary, so they survive being stored as floats and compare
    // equal afterwards.
    double x[] = {1, 2, 3}, first[] = {0.5, 0.25, 0.125}, second[] = {10, 20, 30};
    const Bstr time(u"10:30"), date(u"1/2/2021");
    ASSERT_EQ(object->SetSpectrumData(2, 3, x, first, time.get(), date.get(), 4), S_OK);
    // The call above announced two spectra; this one supplies the values of index 1. Its last
    // argument, 5, is the Z index that GetZIndex gives back.
    ASSERT_EQ(object->AddSpectrum(1, 3, second, 5), S_OK);
  }

  // Opens a file with an X array for its one spectrum.
  void openXPerSpectrum() {
    SpcImage image;
    // The X values come before the Y values, the same order in which writeSpc puts them.
    image.flags(0xC0)
        .exponent(-128)
        .subheader({.exponent = -128, .points = 2})
        .floats({1, 2})
        .floats({3, 4});
    const Bstr path(widened(folder.write("xy.spc", image.bytes())));
    ASSERT_EQ(object->OpenFile(path.get()), S_OK);
  }

  // The failure that `result` reports: its description, after checking the HRESULT.
  std::u16string failure(HRESULT result) {
    // Tests nest the failing call inside failure(), so the description is fetched before a later
    // call can replace it.
    EXPECT_EQ(result, DISP_E_EXCEPTION);
    return takeErrorInfo().description;
  }

  Bstr pathOf(const std::string& name) const { return Bstr(widened(folder.path(name))); }

  // The order of declaration matters: members are destroyed in reverse, so object releases its
  // interface while component and apartment still exist.
  Apartment apartment;
  Component component;
  ComPtr<IPellixCom> object;
  TempFolder folder;
};

TEST_F(Files, ASavedFileOpensAgainWithItsSpectraAndLog) {
  setTwoSpectra();
  // The zero byte and the byte above 0x7F check that log data travel as binary; a copy that
  // stopped at the zero would bring back one byte.
  char data[] = {'\x01', '\x00', '\xff', '\x7f'};
  const Bstr text(u"abc");
  ASSERT_EQ(object->SetLogData(4, data, text.get()), S_OK);
  const Bstr path = pathOf("saved.spc");
  ASSERT_EQ(object->SaveFile(path.get()), S_OK);
  // Evenly spaced floats: header, two subheaders with their Y values, the log block.
  const std::vector<uint8_t> bytes = readBytes(folder.path("saved.spc"));
  // The header takes 512 bytes, and each spectrum a 32-byte subheader and three 4-byte floats: 512
  // + 2 * 44 = 600.
  constexpr size_t dataEnd = 512 + 2 * (32 + 12);
  // The log block is 64 bytes of header, 4 of data and 3 of text, 71 together.
  ASSERT_EQ(bytes.size(), dataEnd + 71);
  // Offset 248 holds flogoff, which points directly after the spectra, here 600.
  EXPECT_EQ(i32At(bytes, 248), static_cast<int32_t>(dataEnd));

  // A second object reads the file, so the values below come from its bytes and not from what the
  // first object holds.
  ComPtr<IPellixCom> reader = create();
  ASSERT_EQ(reader->OpenFile(path.get()), S_OK);
  LONG spectra = 0;
  ASSERT_EQ(reader->get_NoOfSpectra(&spectra), S_OK);
  ASSERT_EQ(spectra, 2);
  double x[3], y[3];
  ASSERT_EQ(reader->GetSpectrumData(1, 3, x, y), S_OK);
  EXPECT_EQ(std::vector<double>(x, x + 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{10, 20, 30}));
  LONG zIndex = 0;
  ASSERT_EQ(reader->GetZIndex(1, &zIndex), S_OK);
  EXPECT_EQ(zIndex, 5);
  Bstr date, logText;
  ASSERT_EQ(reader->get_Date(date.out()), S_OK);
  EXPECT_EQ(date.text(), u"1/2/2021");
  LONG size = 0;
  ASSERT_EQ(reader->GetSizeOfLogData(&size), S_OK);
  EXPECT_EQ(size, 4);
  char back[4] = {};
  ASSERT_EQ(reader->GetLogData(4, back), S_OK);
  EXPECT_EQ(std::string(back, 4), std::string(data, 4));
  ASSERT_EQ(reader->GetLogText(logText.out()), S_OK);
  EXPECT_EQ(logText.text(), u"abc");
}

TEST_F(Files, SaveFileFailures) {
  const Bstr text(u"spectrum.txt"), missing = pathOf("missing/x.spc"), empty = pathOf("empty.spc");
  // The path itself is acceptable here, so the lack of data is what makes the call fail.
  EXPECT_EQ(failure(object->SaveFile(empty.get())), u"The X and/or Y Data Array cannot be found");
  setTwoSpectra();
  // A null path is reported like one with the wrong extension.
  EXPECT_EQ(failure(object->SaveFile(nullptr)), u"File must have an spc extension");
  EXPECT_EQ(failure(object->SaveFile(text.get())), u"File must have an spc extension");
  // The extension passes, but the folder "missing" does not exist, so opening fails.
  EXPECT_EQ(failure(object->SaveFile(missing.get())), u"Unable to open file");
  // None of the refused saves leaves a file behind, not even an empty one.
  EXPECT_TRUE(folder.names().empty());
}

// A path the 8-bit code page cannot hold exactly (U+0100 outside Windows-1252, whose best fit
// is "A") reaches no file, and never the file whose name it resembles.
TEST_F(Files, APathTheCodePageCannotHoldReachesNoOtherFile) {
  setTwoSpectra();
  ASSERT_EQ(object->SaveFile(pathOf("Amega.spc").get()), S_OK);
  const std::vector<uint8_t> saved = readBytes(folder.path("Amega.spc"));
  // Appends the name as UTF-16, because widened() cannot produce U+0100 from a single byte.
  const auto lookalike = [&](const std::u16string& name) {
    return Bstr(widened(folder.path("")) + name);
  };
  ComPtr<IPellixCom> reader = create();
  // Fails on both platforms: on Windows the name cannot be converted, and on Linux no file of that
  // name exists yet.
  EXPECT_EQ(failure(reader->OpenFile(lookalike(u"\u0100mega.spc").get())), u"Unable to open file");
#ifdef _WIN32
  // On Linux paths are UTF-8, which holds the name: there these write a file of that name.
  EXPECT_EQ(failure(object->ExportToAscii(lookalike(u"\u0100mega.spc").get())),
            u"Unable to open file");
  EXPECT_EQ(failure(object->SaveFile(lookalike(u"\u0100mega.spc").get())), u"Unable to open file");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"Amega.spc"});
#endif
  // Had the name been converted to its best fit, the calls above would have written over this
  // file.
  EXPECT_EQ(readBytes(folder.path("Amega.spc")), saved);
}

// A path that is no file's name exactly fails as a file that cannot be opened does, and
// never reaches the file whose name it resembles: an unpaired surrogate (on Linux one that
// carries no byte), surrogates carrying the bytes of a character (which the name holds as
// that character), a NUL before the end (where the system would end the name).
TEST_F(Files, APathThatIsNoNameReachesNoOtherFile) {
  setTwoSpectra();
  const std::u16string in = widened(folder.path(""));
  // The files they would reach: cut at the NUL, the bytes made a character, U+FFFD for the
  // surrogate.
  ASSERT_EQ(object->SaveFile(Bstr(in + u"a.spc").get()), S_OK);
  const std::vector<uint8_t> saved = readBytes(folder.path("a.spc"));
  folder.write("\xc3\xa9.spc", saved);
  folder.write("\xef\xbf\xbd.spc", saved);
  const std::vector<std::string> names = folder.names();

  const std::u16string paths[] = {
      std::u16string(u"a.spc\0.spc", 10),
      u"\xdcc3\xdca9.spc",
      u"\xd800.spc",
      u"\xdc41.spc",
  };
  for (const std::u16string& name : paths) {
    SCOPED_TRACE(name.size());
    const Bstr path(in + name);
    ComPtr<IPellixCom> reader = create();
    EXPECT_EQ(failure(reader->OpenFile(path.get())), u"Unable to open file");
    EXPECT_EQ(failure(object->SaveFile(path.get())), u"Unable to open file");
    EXPECT_EQ(failure(object->ExportToAscii(path.get())), u"Unable to open file");
    EXPECT_EQ(failure(object->ExportSingleSpectrumToAscii(path.get(), 0)), u"Unable to open file");
  }
  EXPECT_EQ(folder.names(), names);
  for (const std::string& name : names) EXPECT_EQ(readBytes(folder.path(name)), saved) << name;
}

#ifndef _WIN32
// A Linux file name is bytes, not always UTF-8: a client gives each byte that starts no
// character as U+DC00 + its value, and the path reaches the file of exactly those bytes.
TEST_F(Files, ANameThatIsNotUtf8ReachesItsFile) {
  setTwoSpectra();
  const std::u16string in = widened(folder.path(""));
  ASSERT_EQ(object->SaveFile(Bstr(in + u"caf\xdce9.spc").get()), S_OK);
  ASSERT_EQ(object->ExportToAscii(Bstr(in + u"caf\xdce9.txt").get()), S_OK);
  ASSERT_EQ(object->ExportSingleSpectrumToAscii(Bstr(in + u"\xdcff\xdc80.txt").get(), 1), S_OK);
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"caf\xe9.spc", "caf\xe9.txt", "\xff\x80.txt"}));
  EXPECT_EQ(textOfFile(folder.path("\xff\x80.txt")), "1\t10\r\n2\t20\r\n3\t30\r\n");

  ComPtr<IPellixCom> reader = create();
  ASSERT_EQ(reader->OpenFile(Bstr(in + u"caf\xdce9.spc").get()), S_OK);
  LONG spectra = 0;
  ASSERT_EQ(reader->get_NoOfSpectra(&spectra), S_OK);
  EXPECT_EQ(spectra, 2);
}
#endif

TEST_F(Files, ExportsAreTheFilesOfTheirLines) {
  setTwoSpectra();
  const Bstr all = pathOf("all.txt"), single = pathOf("single.txt");
  ASSERT_EQ(object->ExportToAscii(all.get()), S_OK);
  ASSERT_EQ(object->ExportSingleSpectrumToAscii(single.get(), 0), S_OK);
  // Each line holds the X value and then one Y value per spectrum, separated by tabs and ended
  // with CR LF.
  EXPECT_EQ(textOfFile(folder.path("all.txt")), "1\t0.5\t10\r\n2\t0.25\t20\r\n3\t0.125\t30\r\n");
  EXPECT_EQ(textOfFile(folder.path("single.txt")), "1\t0.5\r\n2\t0.25\r\n3\t0.125\r\n");
}

TEST_F(Files, ExportAndCopyFailures) {
  const Bstr path = pathOf("out.txt"), missing = pathOf("missing/out.txt");
  EXPECT_EQ(failure(object->ExportToAscii(path.get())),
            u"The X and/or Y Data Array cannot be found");
  EXPECT_EQ(failure(object->ExportSingleSpectrumToAscii(path.get(), 0)),
            u"The X and/or Y Data Array cannot be found");
  // The clipboard's message says "can not" where the exports say "cannot". Clients see the exact
  // text, so the tests keep both spellings.
  EXPECT_EQ(failure(object->CopyToClipboard(0)), u"The X and/or Y Data Array can not be found");
  setTwoSpectra();
  // Two spectra are held, so 2 is the first index past the end.
  EXPECT_EQ(failure(object->ExportSingleSpectrumToAscii(path.get(), 2)),
            u"The spectrum parameter does not lie in the expected range");
  EXPECT_EQ(failure(object->CopyToClipboard(2)),
            u"The spectrum index does not lie in the expected range");
  EXPECT_EQ(failure(object->CopyToClipboard(-1)),
            u"The spectrum index does not lie in the expected range");
  // So far no call has created out.txt: missing data and a bad index are found before the file is
  // opened.
  EXPECT_TRUE(folder.names().empty());
  EXPECT_EQ(failure(object->ExportToAscii(missing.get())), u"Unable to open file");
  // For an export a null path is a file that cannot be opened, whereas SaveFile complains about
  // its extension.
  EXPECT_EQ(failure(object->ExportToAscii(nullptr)), u"Unable to open file");

  openXPerSpectrum();
  EXPECT_EQ(failure(object->ExportToAscii(path.get())),
            u"Export of this SPC file type is not yet supported");
  // This refusal comes after the file was opened, so an empty out.txt remains.
  EXPECT_EQ(readBytes(folder.path("out.txt")).size(), 0u);
  EXPECT_EQ(failure(object->ExportSingleSpectrumToAscii(path.get(), 0)),
            u"Export of this SPC file type is not yet supported");
  EXPECT_EQ(failure(object->CopyToClipboard(0)),
            u"Copying of this SPC file type is not yet supported");
}

TEST_F(Files, TheClipboardHoldsOneSpectrumAsLfLines) {
  setTwoSpectra();
  // Emptied first, so that text from an earlier copy cannot satisfy the check.
  emptyClipboard();
  ASSERT_EQ(object->CopyToClipboard(1), S_OK);
  EXPECT_EQ(clipboardText(), "1\t10\n2\t20\n3\t30\n");

  // Far more than 65,535 characters: all of it.
  std::vector<double> x(30000), y(30000);
  std::string expected;
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = 0.001 * static_cast<double>(i * i);
    y[i] = -1.0 / static_cast<double>(i + 1);
    char line[64];
    // Six significant digits are kept: the last X value, 899940.001, becomes 899940.
    std::snprintf(line, sizeof line, "%lg\t%lg\n", x[i], y[i]);
    expected += line;
  }
  const Bstr none;
  ASSERT_EQ(object->SetSpectrumData(1, 30000, x.data(), y.data(), none.get(), none.get(), 0), S_OK);
  ASSERT_EQ(object->CopyToClipboard(0), S_OK);
  const std::optional<std::string> text = clipboardText();
  ASSERT_TRUE(text);
  // More than 262,140 characters, so a length cut to 16 bits would show.
  EXPECT_GT(text->size(), 65535u * 4);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both huge strings on a mismatch.
  EXPECT_TRUE(*text == expected);
}

TEST_F(Files, ABusyClipboardIsNoFailure) {
  setTwoSpectra();
  emptyClipboard();
  {
    // The clipboard is held for this inner scope alone, so that it can be read again below.
    ClipboardHolder holder;
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(object->CopyToClipboard(0), S_OK);
    // S_FALSE means that no error information was set: the busy clipboard goes unreported.
    EXPECT_EQ(takeErrorInfo().taken, S_FALSE);
  }
  // The copy was dropped, so the clipboard is still without text.
  EXPECT_EQ(clipboardText(), std::nullopt);
}

TEST_F(Files, LogDataEdgeCases) {
  char data[4] = {'w', 'x', 'y', 'z'};
  const Bstr abc(u"abc");
  EXPECT_EQ(failure(object->SetLogData(-1, data, abc.get())),
            u"Invalid size of log data parameter");
  EXPECT_EQ(failure(object->SetLogData(4, nullptr, abc.get())),
            u"Invalid size of log data parameter");
  // The refused calls above stored nothing, neither bytes nor text.
  LONG size = -1;
  ASSERT_EQ(object->GetSizeOfLogData(&size), S_OK);
  EXPECT_EQ(size, 0);

  ASSERT_EQ(object->SetLogData(4, data, abc.get()), S_OK);
  // The dashes show how far a call writes: after asking for two bytes, the other four must be
  // untouched.
  char buffer[6] = {'-', '-', '-', '-', '-', '-'};
  ASSERT_EQ(object->GetLogData(2, buffer), S_OK);  // a smaller buffer gets what fits
  EXPECT_EQ(std::string(buffer, 6), "wx----");
  EXPECT_EQ(failure(object->GetLogData(-1, buffer)), u"Invalid size of log data parameter");
  EXPECT_EQ(failure(object->GetLogData(4, nullptr)), u"Invalid parameter for returning log data");

  // The saved block: logsizd, logsizm, logtxto, logbins; 4096 fits one unit, 4097 needs two.
  setTwoSpectra();
  struct Case {
    LONG bytes;
    int32_t logsizd, logsizm;
  };
  // The block's size is 64 + data + 3 for "abc". 4029 data bytes give exactly 4096; 4030 give
  // 4097, and logsizm goes up to 8192.
  const Case cases[] = {{4, 71, 4096}, {4096 - 64 - 3, 4096, 4096}, {4096 - 64 - 2, 4097, 8192}};
  std::vector<char> block(8192, 'q');
  const Bstr path = pathOf("log.spc");
  for (const Case& c : cases) {
    ASSERT_EQ(object->SetLogData(c.bytes, block.data(), abc.get()), S_OK);
    ASSERT_EQ(object->SaveFile(path.get()), S_OK);
    const std::vector<uint8_t> bytes = readBytes(folder.path("log.spc"));
    // The block is found through the file's own flogoff, as a reader would find it.
    const auto at = static_cast<size_t>(i32At(bytes, 248));
    ASSERT_EQ(bytes.size(), at + static_cast<size_t>(c.logsizd)) << c.bytes;
    EXPECT_EQ(i32At(bytes, at), c.logsizd) << c.bytes;
    EXPECT_EQ(i32At(bytes, at + 4), c.logsizm) << c.bytes;
    // The text starts directly after the header and the data, so its offset within the block is 64
    // plus the data size.
    EXPECT_EQ(i32At(bytes, at + 8), 64 + c.bytes) << c.bytes;
    EXPECT_EQ(i32At(bytes, at + 12), c.bytes) << c.bytes;
    EXPECT_EQ(std::string(bytes.end() - 3, bytes.end()), "abc") << c.bytes;
  }

  // No bytes and no text: no block at all.
  const Bstr empty(u"");
  // A null pointer is accepted with size 0, although it was refused with size 4 above.
  ASSERT_EQ(object->SetLogData(0, nullptr, empty.get()), S_OK);
  ASSERT_EQ(object->SaveFile(path.get()), S_OK);
  const std::vector<uint8_t> bytes = readBytes(folder.path("log.spc"));
  // The same path held a file of 600 + 4097 bytes before, so a size of 600 also shows that saving
  // discards the old contents.
  EXPECT_EQ(bytes.size(), 512u + 2 * (32 + 12));
  // Offset 0 stands for a file without a log block.
  EXPECT_EQ(i32At(bytes, 248), 0);
  Bstr text;
  ASSERT_EQ(object->GetLogText(text.out()), S_OK);
  EXPECT_EQ(text.text(), u"");
}

// Real SPC files (skipped when SPC_SAMPLES_DIR is absent), opened by a client of the module:
// their spectra, points and X range as manifest.tsv gives them.
TEST_F(Files, RealFilesOpenWithTheirSpectraAndXRange) {
  const std::filesystem::path samples(SPC_SAMPLES_DIR);
  if (!std::filesystem::exists(samples / "manifest.tsv"))
    GTEST_SKIP() << "no samples at " << SPC_SAMPLES_DIR;
  struct Case {
    const char* file;
    LONG spectra;
    LONG points;
    double firstX, lastX;
  };
  const Case cases[] = {
      {"20170410EDL_L01_cell01_c1.spc", 1, 1732, 400.199219, 3798.64355},  // X stored as floats
      {"4d_map.spc", 121, 313, 798.395386, 2001.77393},  // evenly spaced X, integer Y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Opened from a copy: a document holds its file exclusively.
    std::filesystem::copy_file(samples / c.file, folder.path(c.file),
                               std::filesystem::copy_options::overwrite_existing);
    ComPtr<IPellixCom> reader = create();
    ASSERT_EQ(reader->OpenFile(pathOf(c.file).get()), S_OK);
    LONG spectra = 0;
    ASSERT_EQ(reader->get_NoOfSpectra(&spectra), S_OK);
    ASSERT_EQ(spectra, c.spectra);
    LONG points = 0;
    // The last spectrum is queried, so for the 121-spectrum file the subheaders and values before
    // it must have been stepped over correctly.
    ASSERT_EQ(reader->GetNoOfPoints(spectra - 1, &points), S_OK);
    ASSERT_EQ(points, c.points);
    std::vector<double> x(static_cast<size_t>(points)), y(x.size());
    ASSERT_EQ(reader->GetSpectrumData(spectra - 1, points, x.data(), y.data()), S_OK);
    // The expected values are rounded to nine digits, hence the tolerance.
    EXPECT_NEAR(x.front(), c.firstX, 1e-3);
    EXPECT_NEAR(x.back(), c.lastX, 1e-3);
    double lastX = 0, lastY = 0;
    ASSERT_EQ(reader->GetDataPoint(spectra - 1, points - 1, &lastX, &lastY), S_OK);
    // Exact equality is right here: both calls give the same point of the same spectrum, so no
    // rounding may come between them.
    EXPECT_EQ(lastX, x.back());
    EXPECT_EQ(lastY, y.back());
  }
}

}  // namespace
}  // namespace pellix::test
