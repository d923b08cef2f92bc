#pragma once

#include <cstdint>
#include <optional>

// The unit and data type codes of the SPC header and the interface's enumerations, both ways.
namespace pellix {

// fxtype -> EXUnit: codes outside the table give EXUNIT_ARBITRARY.
int32_t xUnitFromCode(uint8_t fxtype);
// fytype -> EYUnit: codes outside the table give EYUNIT_COUNTS.
int32_t yUnitFromCode(uint8_t fytype);

// EXUnit -> fxtype: values outside the enumeration give 17 (pixels).
uint8_t codeFromXUnit(int32_t xUnit);
// EYUnit -> fytype: values outside the enumeration give 4 (counts).
uint8_t codeFromYUnit(int32_t yUnit);
// EDataType -> fexper: nullopt for values outside the enumeration (fexper stays as it is).
std::optional<uint8_t> codeFromDataType(int32_t dataType);

}  // namespace pellix
