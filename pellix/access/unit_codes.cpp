/*
 * Translates between the one-byte unit and experiment codes of the file header and the interface's
 * enumeration values. Each table is searched linearly, by code when reading and by value when
 * setting, and the public functions add the fallback for entries not found. Codes and values are
 * unique within each table, so the row order does not affect the result; new rows must keep this.
 */
#include "access/unit_codes.h"

#include "access/spectrum_document.h"

namespace pellix {

namespace {

struct Row {
  uint8_t code;
  int32_t value;
};

// One table per direction pair: reading maps code -> value, setting value -> code.
constexpr Row kXUnits[] = {
    {0, EXUNIT_ARBITRARY}, {1, EXUNIT_WAVENUMBERS},  {2, EXUNIT_MICRONS}, {3, EXUNIT_NANOMETRES},
    {9, EXUNIT_MASS},      {13, EXUNIT_RAMANSHIFT},  {14, EXUNIT_EV},     {17, EXUNIT_PIXEL},
    {28, EXUNIT_METRES},   {29, EXUNIT_MILLIMETRES},
};

// fytype 4 is what counts are written as; every code not listed reads as counts too.
constexpr Row kYUnits[] = {
    {0, EYUNIT_ARBITRARY},   {1, EYUNIT_INTEFEROGRAM}, {2, EYUNIT_ABSORBANCE},
    {4, EYUNIT_COUNTS},      {5, EYUNIT_VOLTS},        {7, EYUNIT_MILLIAMPS},
    {11, EYUNIT_PERCENTAGE}, {12, EYUNIT_MILLIBAR},    {128, EYUNIT_TRANSMISSION},
};

// Searched only by value, since no function here turns an experiment code back into a data type.
constexpr Row kDataTypes[] = {
    {0, EDATA_GENERAL},
    {11, EDATA_RAMAN},
    {4, EDATA_FTIR},
    {9, EDATA_MASS_SPECTROMETRY},
};

template <size_t N>
std::optional<int32_t> valueOf(const Row (&table)[N], uint8_t code) {
  for (const Row& row : table) {
    if (row.code == code) return row.value;
  }
  return std::nullopt;
}

template <size_t N>
std::optional<uint8_t> codeOf(const Row (&table)[N], int32_t value) {
  for (const Row& row : table) {
    if (row.value == value) return row.code;
  }
  return std::nullopt;
}

}  // namespace

// Reading an unlisted code loses it: 5 becomes EXUNIT_ARBITRARY, which is written back as 0.
int32_t xUnitFromCode(uint8_t fxtype) {
  return valueOf(kXUnits, fxtype).value_or(EXUNIT_ARBITRARY);
}
int32_t yUnitFromCode(uint8_t fytype) { return valueOf(kYUnits, fytype).value_or(EYUNIT_COUNTS); }
uint8_t codeFromXUnit(int32_t xUnit) { return codeOf(kXUnits, xUnit).value_or(17); }
uint8_t codeFromYUnit(int32_t yUnit) { return codeOf(kYUnits, yUnit).value_or(4); }
// Has no fallback, so that callers can keep the code already in the header.
std::optional<uint8_t> codeFromDataType(int32_t dataType) { return codeOf(kDataTypes, dataType); }

}  // namespace pellix
