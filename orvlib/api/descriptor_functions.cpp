// Exported functions of data descriptors.
#include "api/guard.h"
#include "data/data_descriptor.h"
#include "orvlib.h"

using orv::WideString;
using orv::api::guarded;
using orv::api::kStatusFailure;
using orv::api::kTextFailure;

namespace {

// Throws for a null handle, so call it only inside a `guarded` operation; outside one the
// exception would escape into the C caller.
orv::DataDescriptor& descriptorOf(DataDescriptor* handle) {
  return orv::api::resolve<orv::DataDescriptor>(handle);
}

// The plain field getters have no failure value of their own: a null descriptor or an axis
// outside 0..3 reads as 0.
template <typename Value, typename Read>
Value readField(DataDescriptor* handle, Read&& read) {
  // `Value{}` is 0 or 0.0, which is also what a new descriptor's axis fields hold, so a caller
  // cannot tell a failed read from an unset field.
  return guarded(Value{}, [&] { return read(descriptorOf(handle)); });
}

template <typename Write>
int writeField(DataDescriptor* handle, Write&& write) {
  // The setters return nothing and report trouble by throwing, so reaching the 0 means the value
  // was stored. They check the axis before assigning, so a -1 leaves the field as it was.
  return guarded(kStatusFailure, [&] {
    write(descriptorOf(handle));
    return 0;
  });
}

}  // namespace

extern "C" {

DataDescriptor* ORV_CALL orv_createDataDescriptor(const char* name, int nbrDim) {
  return guarded<DataDescriptor*>(nullptr, [&] {
    // The constructor throws for an empty name or an nbrDim outside 1..4 (5 gives NULL), and `new`
    // then frees the memory itself. Nothing after it can throw, so the raw pointer cannot leak on
    // its way to the caller.
    auto descriptor = new orv::DataDescriptor(WideString::fromCString(name), nbrDim);
    return orv::api::toHandle<DataDescriptor>(descriptor);
  });
}

// The constructor admits only 1 to 4 axes, so 0 here means a null handle.
int ORV_CALL orv_getNbrDims(DataDescriptor* descriptor) {
  return readField<int>(descriptor, [](auto& d) { return d.nbrDim(); });
}

int ORV_CALL orv_getName(DataDescriptor* descriptor, char* buffer, int bufferLength) {
  // A descriptor's name is never empty, so 0 means failure here; for axis names and units it may
  // also be an unset text.
  return guarded(kTextFailure,
                 [&] { return descriptorOf(descriptor).name().copyOut(buffer, bufferLength); });
}

// The axis is checked against the fixed four slots, not against nbrDim: axis 3 of a two-axis
// descriptor reads as empty text instead of failing.
int ORV_CALL orv_getAxisName(DataDescriptor* descriptor, int axis, char* buffer, int bufferLength) {
  return guarded(kTextFailure, [&] {
    return descriptorOf(descriptor).axisName(axis).copyOut(buffer, bufferLength);
  });
}

// Setting an axis at or beyond nbrDim succeeds too, but sizes and the stored record leave that
// axis out.
int ORV_CALL orv_setAxisName(DataDescriptor* descriptor, int axis, const char* text) {
  return writeField(descriptor,
                    [&](auto& d) { d.setAxisName(axis, WideString::fromCString(text)); });
}

int ORV_CALL orv_getAxisUnits(DataDescriptor* descriptor, int axis, char* buffer,
                              int bufferLength) {
  return guarded(kTextFailure, [&] {
    return descriptorOf(descriptor).axisUnits(axis).copyOut(buffer, bufferLength);
  });
}

int ORV_CALL orv_setAxisUnits(DataDescriptor* descriptor, int axis, const char* text) {
  return writeField(descriptor,
                    [&](auto& d) { d.setAxisUnits(axis, WideString::fromCString(text)); });
}

int ORV_CALL orv_getAxisNPts(DataDescriptor* descriptor, int axis) {
  return readField<int>(descriptor, [&](auto& d) { return d.axisNPts(axis); });
}

// Besides the axis, the count itself is checked, and the point product is recomputed from axes 1
// to nbrDim-1. With three axes, counts of 10 and 20 on axes 1 and 2 give 200 points; until both
// are set the product is 0.
int ORV_CALL orv_setAxisNPts(DataDescriptor* descriptor, int axis, int nPts) {
  return writeField(descriptor, [&](auto& d) { d.setAxisNPts(axis, nPts); });
}

int ORV_CALL orv_getAxisType(DataDescriptor* descriptor, int axis) {
  return readField<int>(descriptor, [&](auto& d) { return d.axisType(axis); });
}

// Any int is accepted as a type, but the stored record holds 16 bits: 70000 is written as 32767.
int ORV_CALL orv_setAxisType(DataDescriptor* descriptor, int axis, int type) {
  return writeField(descriptor, [&](auto& d) { d.setAxisType(axis, type); });
}

double ORV_CALL orv_getAxisMinValue(DataDescriptor* descriptor, int axis) {
  return readField<double>(descriptor, [&](auto& d) { return d.axisMinValue(axis); });
}

// The two ends of the range are stored separately and not compared, so they can be set in either
// order.
int ORV_CALL orv_setAxisMinValue(DataDescriptor* descriptor, int axis, double value) {
  return writeField(descriptor, [&](auto& d) { d.setAxisMinValue(axis, value); });
}

double ORV_CALL orv_getAxisMaxValue(DataDescriptor* descriptor, int axis) {
  return readField<double>(descriptor, [&](auto& d) { return d.axisMaxValue(axis); });
}

int ORV_CALL orv_setAxisMaxValue(DataDescriptor* descriptor, int axis, double value) {
  return writeField(descriptor, [&](auto& d) { d.setAxisMaxValue(axis, value); });
}

}  // extern "C"
