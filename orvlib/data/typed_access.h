#pragma once

#include <cstdint>

#include "data/data_block.h"
#include "io/wide_string.h"

// Reading and writing the values of one item of a data block, by the item's index: its
// parameters, its text, or the coordinates of axes 1 to 3. The caller's arrays hold values of
// the item's own element type; nothing is converted. Every argument is checked before a byte
// moves, and a write that fails changes nothing.
namespace orv {

// Elements paramStartIndex .. paramStartIndex + length - 1 of the item, at most nbrPoints.
// TYPE_BOOLEAN values come out and go in as 0 or 1; TYPE_COMPLEX and TYPE_DCOMPLEX elements
// are (real, imaginary) pairs. Any other type: OrvException "ReadParam" / "WriteParam".
void readParam(const DataBlock& block, int32_t index, int32_t paramStartIndex, void* values,
               int32_t length);
void writeParam(DataBlock& block, int32_t index, int32_t paramStartIndex, const void* values,
                int32_t length);

// The text of a TYPE_ASCII_STRING item with one axis (OrvException "ReadAsciiString" /
// "WriteAsciiString" otherwise). A fixed field of N bytes reads as N characters, padding
// included, and keeps at most N - 1 of a written text; a variable one takes what it holds.
WideString readAsciiString(const DataBlock& block, int32_t index);
void writeAsciiString(DataBlock& block, int32_t index, const WideString& text);

// The text of a TYPE_STRING item with one axis (OrvException "ReadString" / "WriteString"
// otherwise). A fixed field of N cells reads as N characters (low bytes only) and holds the
// first N of a written text; a variable one is a count and that many 16-bit characters.
WideString readString(const DataBlock& block, int32_t index);
void writeString(DataBlock& block, int32_t index, const WideString& text);

// Coordinates axisStartIndex .. axisStartIndex + length - 1 of axis 1 to 3: singles for a
// TYPE_FLOAT axis, doubles for a TYPE_DOUBLE one. A computed axis (NO_TYPE) reads as doubles
// spread evenly from its min to its max value and cannot be written.
void readAxis(const DataBlock& block, int32_t index, int32_t axis, int32_t axisStartIndex,
              void* values, int32_t length);
void writeAxis(DataBlock& block, int32_t index, int32_t axis, int32_t axisStartIndex,
               const void* values, int32_t length);

}  // namespace orv
