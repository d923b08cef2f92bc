// Description files and the factory, through the C interface.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "data/data_block.h"
#include "data/factory.h"
#include "io/machine_code.h"
#include "orvlib.h"
#include "support/container_fixture.h"
#include "test_support/temp_folder.h"

namespace {

using namespace container_fixture;

// All bits set, to tell a null key, which gives this value, from an unknown key, which gives
// nullptr.
DataDirectory* const kFactoryFailure = reinterpret_cast<DataDirectory*>(~uintptr_t{0});

// A header line gives the name, the number of axes and a number that makes the item size-prefixed
// when it is not 0. One line per axis follows: name, unit, type, point count, minimum and maximum.
// "Spectrum" announces 2 axes and so takes the next two lines.
const char kExample[] =
    "// demo header layout\r\n"
    "DataDescriptor \"Operator\" 1 0\r\n"
    "\"Operator\" \"none\" TYPE_ASCII_STRING 0 0 0\r\n"
    "\r\n"
    "DataDescriptor \"Gain\" 1 0\r\n"
    "\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0\r\n"
    "DataDescriptor \"Spectrum\" 2 0\r\n"
    "\"Intensity\" \"counts\" TYPE_FLOAT 1 0 0\r\n"
    "\"Wavenumber\" \"cm-1\" NO_TYPE 1024 400 4000\r\n";

// Writes description texts to temporary files and registers them through the C interface. The
// factory is one instance for the whole process, so TearDown empties it; otherwise a key left by
// one test would win over the same key in the next.
class FactoryFiles : public ::testing::Test {
 protected:
  void TearDown() override { orv_destroyFactory(); }

  // Registers `text` as a file under `key`; the result of orv_addToFactory.
  int add(const std::string& text, const char* key = "k") {
    // The counter gives each text its own file, so two registrations under one key still come from
    // two files.
    const std::string path = folder.path("layout" + std::to_string(files++) + ".txt");
    test_support::writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    return orv_addToFactory(path.c_str(), key);
  }
  // A C handle is the address of the C++ object under another type, so the cast reaches methods
  // that the C interface does not offer.
  orv::DataDirectory& internal(DataDirectory* d) {
    return *reinterpret_cast<orv::DataDirectory*>(d);
  }

  TempFolder folder;
  int files = 0;
};

TEST_F(FactoryFiles, TheExampleFileYieldsItsThreeDescriptors) {
  ASSERT_EQ(add(kExample, "header"), 0);
  DataDirectory* directory = orv_factory("header");
  ASSERT_NE(directory, nullptr);
  orv::DataDirectory& d = internal(directory);
  ASSERT_EQ(d.nbrEntries(), 3);
  EXPECT_TRUE(d.hasVariableSize());
  EXPECT_TRUE(d.factoryOwned());
  // The string with 0 points counts as 1 byte, the double as 8 and the 1024 floats as 4096, 4105
  // in all. The NO_TYPE axis only describes the range and adds nothing.
  EXPECT_EQ(d.dataSize(), 1 + 8 + 4096);
  const orv::DataDescriptor& spectrum = d.getDataDescriptor(2);
  EXPECT_EQ(spectrum.nbrPoints(), 1024);
  EXPECT_EQ(spectrum.axisType(1), 0);
  EXPECT_EQ(spectrum.axisMinValue(1), 400.0);
  EXPECT_EQ(spectrum.axisMaxValue(1), 4000.0);
  char text[32];
  // The limit of 31 leaves one byte of the buffer for the terminator; the result is the length of
  // the text, 4 for "cm-1".
  EXPECT_EQ(orv_getAxisUnits(orv_getDataDescriptorFromDD(directory, "Spectrum"), 1, text, 31), 4);
  EXPECT_STREQ(text, "cm-1");

  orv::DataBlock block(d, orv::DataArray::createDataArray(orv::MACHINE_CODE_INTEL, {}, 0, 4105));
  EXPECT_EQ(block.offset(0), 0);
  EXPECT_EQ(block.offset(1), 1);
  // Offsets are running sums of the sizes before: 0, then 1 after the string, then 1 + 8 = 9 after
  // the double.
  EXPECT_EQ(block.offset(2), 9);
}

TEST_F(FactoryFiles, FilesThatAreAcceptedAndWhatTheyHold) {
  struct Case {
    const char* what;
    std::string text;
    int descriptors;
  };
  // A descriptor whose axis lines are cut off by the end of the file is dropped without an error,
  // which is why both "Late" cases still give the 3 of the example. A line longer than 255 bytes
  // is taken in pieces and each piece is judged by its own first byte: '#' and 254 times 'x' fill
  // the first, so the second '#' opens the next one and makes it a comment as well.
  const Case cases[] = {
      {"comments and blank lines only", "# one\r\n/ two\r\n\r\n// three\r\n", 0},
      {"LF line ends", "DataDescriptor \"Gain\" 1 0\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0\n", 1},
      {"NO_TYPE with 0 points",
       "DataDescriptor \"S\" 2 0\r\n\"I\" \"c\" TYPE_FLOAT 1 0 0\r\n\"x\" \"nm\" NO_TYPE 0 0 0\r\n",
       1},
      {"ends after a header line", std::string(kExample) + "DataDescriptor \"Late\" 1 0\r\n", 3},
      {"ends inside the axis lines",
       std::string(kExample) + "DataDescriptor \"Late\" 2 0\r\n\"a\" \"b\" TYPE_INT 1 0 0\r\n", 3},
      {"text after the last token",
       "DataDescriptor \"Gain\" 1 0 trailing words\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0 more\r\n",
       1},
      {"spaces inside quoted texts",
       "DataDescriptor \"Raw counts\" 1 0\r\n\"Raw counts\" \"per second\" TYPE_INT 4 0 0\r\n", 1},
      {"a 300-byte comment whose continuation is a comment too",
       "#" + std::string(254, 'x') + "#" + std::string(45, 'y') + "\r\n", 0},
      {"no line end at the end", "DataDescriptor \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0",
       1},
  };
  for (const Case& c : cases) {
    // The case name doubles as the key, so an earlier case cannot answer for a later one.
    ASSERT_EQ(add(c.text, c.what), 0) << c.what;
    DataDirectory* d = orv_factory(c.what);
    ASSERT_NE(d, nullptr) << c.what;
    EXPECT_EQ(internal(d).nbrEntries(), c.descriptors) << c.what;
  }
}

TEST_F(FactoryFiles, MalformedFilesRegisterNothing) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The first case holds a complete, valid descriptor before its bad line and still registers
  // nothing: a file counts as a whole or not at all. The last one passes its length, 1 + 14 = 15,
  // because a string built from the bare literal would end at the leading NUL and be empty.
  const Case cases[] = {
      {"not the keyword",
       "# a\r\n/ b\r\nDataDescriptor \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 "
       "0\r\nGain\r\n"},
      {"keyword in another case", "datadescriptor \"Gain\" 1 0\r\n"},
      {"two spaces before the name",
       "DataDescriptor  \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0\r\n"},
      {"nbrDim 5", "DataDescriptor \"Gain\" 5 0\r\n"},
      {"unknown type", "DataDescriptor \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_REAL 1 0 0\r\n"},
      {"missing range", "DataDescriptor \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0\r\n"},
      {"TAB between the quoted texts",
       "DataDescriptor \"Gain\" 1 0\r\n\"Gain\"\t\"dB\" TYPE_DOUBLE 1 0 0\r\n"},
      {"empty LF line", "DataDescriptor \"Gain\" 1 0\n\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0\n"},
      {"a 300-byte comment whose continuation is not one", "#" + std::string(298, 'x') + "\r\n"},
      {"a NUL byte first", std::string("\0DataDescriptor", 15)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(add(c.text, c.what), -1) << c.what;
    // The return value alone would not show a directory left behind half filled, so the key is
    // looked up too.
    EXPECT_EQ(orv_factory(c.what), nullptr) << c.what;
  }
  EXPECT_EQ(orv_addToFactory(folder.path("missing.txt").c_str(), "m"), -1);
  EXPECT_EQ(orv_addToFactory(nullptr, "m"), -1);
  EXPECT_EQ(orv_addToFactory(folder.path("missing.txt").c_str(), nullptr), -1);
  EXPECT_EQ(orv_factory("m"), nullptr);
}

TEST_F(FactoryFiles, KeysAreExactAndTheFirstRegistrationWins) {
  EXPECT_EQ(orv_factory("header"), nullptr) << "an empty factory finds nothing";
  ASSERT_EQ(add(kExample, "header"), 0);
  // The second registration also returns 0 although its directory is not the one found later. A
  // caller can't tell from the result that the key was taken; only the entry count of 3, not 1,
  // shows it.
  ASSERT_EQ(add("DataDescriptor \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0\r\n", "header"),
            0);
  DataDirectory* first = orv_factory("header");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(internal(first).nbrEntries(), 3);
  EXPECT_EQ(orv_factory("header"), first) << "the same directory every time";
  EXPECT_EQ(orv_factory("Header"), nullptr);
  EXPECT_EQ(orv_factory("header "), nullptr);
  EXPECT_EQ(orv_factory(nullptr), kFactoryFailure);

  // The pointer in first is not used past this call, since the directories belong to the factory
  // that is being emptied.
  orv_destroyFactory();
  EXPECT_EQ(orv_factory("header"), nullptr);
  ASSERT_EQ(add(kExample, "header"), 0) << "the factory can be filled again";
  EXPECT_NE(orv_factory("header"), nullptr);
}

// Goes to the factory class directly, because the C function reduces a failure to -1 and the
// message with the line number would be lost.
TEST_F(FactoryFiles, ErrorsNameTheirLine) {
  struct Case {
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"# a\r\n/ b\r\nDataDescriptor \"G\" 1 0\r\n\"G\" \"dB\" TYPE_DOUBLE 1 0 0\r\nnonsense\r\n",
       5},
      {"#" + std::string(298, 'x') + "\r\n", 2},
      {"\r\nDataDescriptor \"G\" 1 0\r\n\"G\" \"dB\" TYPE_NONE 1 0 0\r\n", 3},
  };
  for (const Case& c : cases) {
    const std::string path = folder.path("lines.txt");
    test_support::writeBytes(path, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    try {
      orv::Factory::instance().add(path.c_str(), "k");
      // Reached only when nothing was thrown; without it an accepted file would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const orv::OrvException& e) {
      EXPECT_STREQ(e.message(), ("Error at line " + std::to_string(c.line)).c_str());
    }
  }
}

// Two containers use the same pair of directories at once. Closing either must leave them alone,
// since the other container and later lookups still need them.
TEST_F(FactoryFiles, ContainersShareFactoryDirectoriesAndNeverDestroyThem) {
  ASSERT_EQ(add("DataDescriptor \"Gain\" 1 0\r\n\"Gain\" \"dB\" TYPE_DOUBLE 1 0 0\r\n", "header"),
            0);
  ASSERT_EQ(add("DataDescriptor \"Spectrum\" 2 0\r\n\"I\" \"counts\" TYPE_FLOAT 1 0 0\r\n"
                "\"x\" \"nm\" NO_TYPE 16 400 900\r\n",
                "spectrum"),
            0);
  DataDirectory* header = orv_factory("header");
  DataDirectory* spectrum = orv_factory("spectrum");
  const std::string a = folder.path("a.orv"), b = folder.path("b.orv");
  OrvFile* first = orv_create(a.c_str(), "x", "y", "z", header, spectrum, 2, FLAG_TVALUE_TABLE);
  OrvFile* second = orv_create(b.c_str(), "x", "y", "z", header, spectrum, 2, FLAG_SUBFILE_TVALUE);
  ASSERT_NE(first, kFailedHandle);
  ASSERT_NE(second, kFailedHandle) << "one directory, several containers";
  const float values[16] = {1, 2, 3};
  // Fills the block in memory; the next call writes that block out as subfile 0, so the order
  // matters.
  ASSERT_EQ(orv_writeParam(orv_getSubfileDataBlock(first), "Spectrum", 0, values, 16), 0);
  ASSERT_EQ(orv_writeSubfile(first, 0, 1.0), 0);
  EXPECT_EQ(orv_close(first), 0);
  EXPECT_EQ(orv_close(second), 0);
  EXPECT_EQ(orv_getDataDescriptorFromDD(spectrum, "Spectrum") != nullptr, true)
      << "still alive after close";

  OrvFile* file = orv_open(a.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  float back[16];
  // The result is the value given to orv_writeSubfile. The call also loads the block that
  // orv_readParam looks into, so it has to come first.
  EXPECT_EQ(orv_readSubfile(file, 0), 1.0);
  EXPECT_EQ(orv_readParam(orv_getSubfileDataBlock(file), "Spectrum", 0, back, 16), 0);
  EXPECT_EQ(back[2], 3.0f);
  orv_close(file);
}

// A size-prefixed item takes 4 bytes and its count in a record, however large its static size.
TEST_F(FactoryFiles, ContainersOfSizePrefixedItemsOpenAgain) {
  // The 2 at the end of the header line is what makes the item size-prefixed; 16 bytes is only its
  // static size.
  ASSERT_EQ(add("DataDescriptor \"e\" 1 2\n\"t\" \"n\" TYPE_BYTE 16 0 0", "prefixed"), 0);
  DataDirectory* directory = orv_factory("prefixed");
  const std::string path = folder.path("prefixed.orv");
  OrvFile* file = orv_create(path.c_str(), "x", "y", "z", directory, directory, 1,
                             FLAG_TVALUE_TABLE | FLAG_SUBFILE_SIZE);
  ASSERT_NE(file, kFailedHandle);
  ASSERT_EQ(orv_writeSubfile(file, 0, 1.0), 0);
  ASSERT_EQ(orv_close(file), 0);

  // Opening again is the real check: the record sizes worked out from the stored description must
  // agree with what was written, not with the 16 static bytes.
  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  EXPECT_EQ(orv_readSubfile(file, 0), 1.0);
  EXPECT_EQ(orv_close(file), 0);
}

// A description may give any point count; one below 0 is no shape a block can have, even when
// two of them multiply to a positive size, so no container is made with it.
TEST_F(FactoryFiles, NegativePointCountsMakeNoContainer) {
  // The description itself is accepted, hence the 0. The refusal comes later, when a container is
  // asked for.
  ASSERT_EQ(
      add("DataDescriptor \"e\" 3 0\n\"o\" \"u\" TYPE_INT 1 0 0\n\"X\" \"u\" TYPE_FLOAT -1 0 0\r\n"
          "\"Y\" \"u\" TYPE_DOUBLE 3 5 0",
          "negative"),
      0);
  DataDirectory* directory = orv_factory("negative");
  // A shape with a negative count has no usable size and reports the largest 64-bit value instead.
  // Multiplying 1, -1 and 3 points would have given a negative number.
  EXPECT_EQ(internal(directory).dataSize(), INT64_MAX);
  const std::string path = folder.path("negative.orv");
  EXPECT_EQ(orv_create(path.c_str(), "x", "y", "z", directory, directory, 1, FLAG_TVALUE_TABLE),
            kFailedHandle);
}

// Counts and codes wider than their 16-bit stored fields keep their meaning in the file: a
// size-prefixed item stays size-prefixed, an unknown type stays unknown.
TEST_F(FactoryFiles, WideValuesKeepTheirMeaningInTheFile) {
  // The low 16 bits of 65536 are all 0, so plain truncation would store "not size-prefixed" and
  // change the layout on reading.
  ASSERT_EQ(add("DataDescriptor \"p\" 1 65536\n\"p\" \"u\" TYPE_INT 1 0 0\n", "wide"), 0);
  DataDirectory* header = orv_factory("wide");
  // Built by hand, so it is not the factory's; the container takes it over and the test does not
  // delete it.
  DataDirectory* subfiles = orv_createDataDirectory(0);
  DataDescriptor* odd = orv_createDataDescriptor("odd", 1);
  // Cut to 16 bits this would become TYPE_FLOAT, and a reader would expect 4 floats where the
  // writer stored no bytes.
  orv_setAxisType(odd, 0, 65536 + TYPE_FLOAT);  // no type: an item of no bytes
  orv_setAxisNPts(odd, 0, 4);
  orv_addEntry(subfiles, odd);
  const std::string path = folder.path("wide.orv");
  OrvFile* file = orv_create(path.c_str(), "x", "y", "z", header, subfiles, 1, FLAG_TVALUE_TABLE);
  ASSERT_NE(file, kFailedHandle);
  ASSERT_EQ(orv_writeSubfile(file, 0, 1.0), 0);
  ASSERT_EQ(orv_close(file), 0);

  file = orv_open(path.c_str(), "r");
  ASSERT_NE(file, kFailedHandle);
  const auto& stored = internal(orv_getDataDirectory(orv_getHeaderDataBlock(file)));
  // Only being different from 0 is required: the stored field is too narrow for 65536 itself.
  EXPECT_NE(stored.getDataDescriptor(0).sizePrefixed(), 0);
  EXPECT_TRUE(stored.hasVariableSize());
  const int type =
      orv_getAxisType(orv_getDataDescriptorByIndex(orv_getSubfileDataBlock(file), 0), 0);
  EXPECT_NE(type, TYPE_FLOAT);
  EXPECT_EQ(orv_readSubfile(file, 0), 1.0);
  EXPECT_EQ(orv_close(file), 0);
}

// Range values as the C library's strtod reads them, whatever the locale: beyond the range
// of double, an infinity or a zero with the number's sign; a subnormal as it is.
TEST_F(FactoryFiles, RangeValuesReadAsTheCLibraryReadsThem) {
  struct Case {
    const char* token;
    double value;
  };
  // Several tokens cross a limit only once digits and exponent are taken together: 123456e304 is
  // 1.23456e309 and 0.00002e313 is 2e308, both above the largest double, while 1000e-327 is
  // 1e-324. That one and 2e-324 lie below half of the smallest subnormal, about 4.9e-324, and
  // round to 0. The 20-digit exponents do not fit a 64-bit integer, so they must saturate, not
  // wrap. Text after a number is ignored, and a token without one reads as 0.
  const Case cases[] = {
      {"1.8e308", HUGE_VAL},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"+1e400", HUGE_VAL},
      {"123456e304", HUGE_VAL},
      {"0.00002e313", HUGE_VAL},
      {"1e99999999999999999999", HUGE_VAL},
      {"1.7976931348623157e308", DBL_MAX},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},
      {"1000e-327", 0.0},
      {"-0.001e-99999999999999999999", -0.0},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"-1e-310", -1e-310},
      {"2.5e3trailing", 2500.0},
      {"abc", 0.0},
  };
  for (const Case& c : cases) {
    const std::string key = std::string("range ") + c.token;
    // The same token serves as minimum and maximum, so both fields of the line are tried.
    ASSERT_EQ(add(std::string("DataDescriptor \"S\" 2 0\r\n\"I\" \"c\" TYPE_FLOAT 1 0 0\r\n\"x\" "
                              "\"nm\" NO_TYPE 4 ") +
                      c.token + " " + c.token + "\r\n",
                  key.c_str()),
              0)
        << c.token;
    const orv::DataDescriptor& d = internal(orv_factory(key.c_str())).getDataDescriptor(0);
    for (const double read : {d.axisMinValue(1), d.axisMaxValue(1)}) {
      EXPECT_EQ(read, c.value) << c.token;
      // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
      EXPECT_EQ(std::signbit(read), std::signbit(c.value)) << c.token;
      EXPECT_EQ(read, std::strtod(c.token, nullptr)) << c.token << " as strtod reads it";
    }
  }
}

// Arbitrary bytes, and arbitrary mixes of valid lines: a directory or a clean failure.
TEST_F(FactoryFiles, AnyBytesGiveADirectoryOrACleanFailure) {
  // Fragments of valid lines next to awkward ones: an open quote, a count too wide for 32 bits, a
  // NUL, and a run of 300 bytes that is longer than one 255-byte piece. Mixing them gets further
  // into the parser than random bytes alone.
  const std::vector<std::string> pieces = {"DataDescriptor ",
                                           "\"Gain\" ",
                                           "1 ",
                                           "4 ",
                                           "0 ",
                                           "-7 ",
                                           "99999999999 ",
                                           "\"",
                                           "\t",
                                           "\r\n",
                                           "\n",
                                           "#",
                                           "TYPE_DOUBLE ",
                                           "NO_TYPE ",
                                           "TYPE_ASCII_STRING ",
                                           "1e308 ",
                                           "-1e-320 ",
                                           "nan ",
                                           "\xE9",
                                           std::string(1, '\0'),
                                           std::string(300, 'z')};
  // The fixed seed and the plain remainders give the same 300 texts on each run, so the key in a
  // failure can be traced back to its text.
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // From 0 to 39 fragments, so an empty file can occur as well.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      // About one fragment in four is a single random byte.
      if (random() % 4 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    const std::string key = "r" + std::to_string(round);
    const int result = add(text, key.c_str());
    DataDirectory* d = orv_factory(key.c_str());
    if (result == 0) {
      ASSERT_NE(d, nullptr);
      // The value does not matter; the call must only return, even for counts such as -7 or very
      // large ones.
      internal(d).dataSize();  // sizes of whatever was described can be computed
    } else {
      EXPECT_EQ(d, nullptr) << "a failure registered something";
    }
  }
}

}  // namespace
