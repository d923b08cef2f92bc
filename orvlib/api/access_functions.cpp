// Exported functions that read and write the items of a data block.
#include "api/guard.h"
#include "data/data_block.h"
#include "data/typed_access.h"
#include "orvlib.h"

using orv::WideString;
using orv::api::guarded;
using orv::api::kStatusFailure;
using orv::api::kTextFailure;

namespace {

// Called within the guarded operation of each function, never ahead of it, so that a failure to
// resolve the handle is also turned into the function's failure value.
orv::DataBlock& blockOf(DataBlock* handle) { return orv::api::resolve<orv::DataBlock>(handle); }

// -1 for a name that no entry has; the operation on that index then fails as it says.
int32_t indexOf(const orv::DataBlock& block, const char* name) {
  return block.getDirectory().getParamIndex(WideString::fromCString(name));
}

// For functions whose only answer is success or failure: 0 once the operation has run to its end,
// otherwise kStatusFailure. The text readers call guarded() themselves, because they return a
// length.
template <typename Operation>
int status(Operation&& operation) {
  return guarded(kStatusFailure, [&] {
    operation();
    return 0;
  });
}

}  // namespace

extern "C" {

// The length counts elements, not bytes, and the item's type sets their size: reading 10 elements
// of TYPE_DOUBLE needs a buffer of 80 bytes.
int ORV_CALL orv_readParamByIndex(DataBlock* block, int index, int paramStartIndex, void* values,
                                  int length) {
  return status([&] { orv::readParam(blockOf(block), index, paramStartIndex, values, length); });
}

// The block is resolved once and serves both the name lookup and the access, as the index found is
// valid only for that block's directory.
int ORV_CALL orv_readParam(DataBlock* block, const char* name, int paramStartIndex, void* values,
                           int length) {
  return status([&] {
    orv::DataBlock& b = blockOf(block);
    orv::readParam(b, indexOf(b, name), paramStartIndex, values, length);
  });
}

int ORV_CALL orv_writeParamByIndex(DataBlock* block, int index, int paramStartIndex,
                                   const void* values, int length) {
  return status([&] { orv::writeParam(blockOf(block), index, paramStartIndex, values, length); });
}

int ORV_CALL orv_writeParam(DataBlock* block, const char* name, int paramStartIndex,
                            const void* values, int length) {
  return status([&] {
    orv::DataBlock& b = blockOf(block);
    orv::writeParam(b, indexOf(b, name), paramStartIndex, values, length);
  });
}

// Returns what copyOut() reports rather than a status, so success is not 0 here; callers compare
// with kTextFailure.
int ORV_CALL orv_readAsciiStringByIndex(DataBlock* block, int index, char* buffer,
                                        int bufferLength) {
  return guarded(kTextFailure, [&] {
    return orv::readAsciiString(blockOf(block), index).copyOut(buffer, bufferLength);
  });
}

int ORV_CALL orv_readAsciiString(DataBlock* block, const char* name, char* buffer,
                                 int bufferLength) {
  return guarded(kTextFailure, [&] {
    orv::DataBlock& b = blockOf(block);
    return orv::readAsciiString(b, indexOf(b, name)).copyOut(buffer, bufferLength);
  });
}

// Takes the same char text as orv_writeString and converts it in the same way. The two differ only
// in the typed writer called, which has to suit the item's type.
int ORV_CALL orv_writeAsciiString(DataBlock* block, const char* name, const char* text) {
  return status([&] {
    orv::DataBlock& b = blockOf(block);
    orv::writeAsciiString(b, indexOf(b, name), WideString::fromCString(text));
  });
}

int ORV_CALL orv_readStringByIndex(DataBlock* block, int index, char* buffer, int bufferLength) {
  return guarded(kTextFailure, [&] {
    return orv::readString(blockOf(block), index).copyOut(buffer, bufferLength);
  });
}

int ORV_CALL orv_readString(DataBlock* block, const char* name, char* buffer, int bufferLength) {
  return guarded(kTextFailure, [&] {
    orv::DataBlock& b = blockOf(block);
    return orv::readString(b, indexOf(b, name)).copyOut(buffer, bufferLength);
  });
}

int ORV_CALL orv_writeString(DataBlock* block, const char* name, const char* text) {
  return status([&] {
    orv::DataBlock& b = blockOf(block);
    orv::writeString(b, indexOf(b, name), WideString::fromCString(text));
  });
}

// Reads the coordinates along one axis, not the item's values. The length again counts elements: 6
// coordinates of TYPE_DOUBLE fill 48 bytes.
int ORV_CALL orv_readAxis(DataBlock* block, const char* name, int axis, int axisStartIndex,
                          void* values, int length) {
  return status([&] {
    orv::DataBlock& b = blockOf(block);
    orv::readAxis(b, indexOf(b, name), axis, axisStartIndex, values, length);
  });
}

// The start index and length select a run of coordinates on the given axis; writing a whole axis
// means starting at 0 with its number of points.
int ORV_CALL orv_writeAxis(DataBlock* block, const char* name, int axis, int axisStartIndex,
                           const void* values, int length) {
  return status([&] {
    orv::DataBlock& b = blockOf(block);
    orv::writeAxis(b, indexOf(b, name), axis, axisStartIndex, values, length);
  });
}

}  // extern "C"
