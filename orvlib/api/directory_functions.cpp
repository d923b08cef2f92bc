// Exported functions of data directories and data blocks.
#include "api/guard.h"
#include "data/data_block.h"
#include "data/data_directory.h"
#include "orvlib.h"

using orv::WideString;
using orv::api::guarded;
using orv::api::kStatusFailure;
using orv::api::resolve;
using orv::api::toHandle;

namespace {

// Refers to the directory the block itself uses, not a copy, so changes made through it are seen
// by the block. A null block throws, which keeps this inside `guarded`.
orv::DataDirectory& directoryOf(DataBlock* block) {
  return resolve<orv::DataBlock>(block).getDirectory();
}

}  // namespace

extern "C" {

DataDirectory* ORV_CALL orv_createDataDirectory(int /*hint*/) {
  return guarded<DataDirectory*>(nullptr,
                                 [] { return toHandle<DataDirectory>(new orv::DataDirectory()); });
}

int ORV_CALL orv_addEntry(DataDirectory* directory, DataDescriptor* descriptor) {
  return guarded(kStatusFailure, [&] {
    // Only the directory goes through `resolve`. The descriptor stays a pointer, and a null one is
    // still null after the cast, so turning it down is left to `addEntry`.
    resolve<orv::DataDirectory>(directory).addEntry(
        reinterpret_cast<orv::DataDescriptor*>(descriptor));
    return 0;
  });
}

// The handle is borrowed from the block: nothing is created, and repeated calls give the same
// pointer.
DataDirectory* ORV_CALL orv_getDataDirectory(DataBlock* block) {
  return guarded<DataDirectory*>(nullptr,
                                 [&] { return toHandle<DataDirectory>(&directoryOf(block)); });
}

// An empty directory also gives 0, so the result alone does not show a failure.
int ORV_CALL orv_getDataDescriptorNbrEntries(DataBlock* block) {
  return guarded(0, [&] { return directoryOf(block).nbrEntries(); });
}

DataDescriptor* ORV_CALL orv_getDataDescriptorByIndex(DataBlock* block, int index) {
  return guarded<DataDescriptor*>(nullptr, [&] {
    // The lookup by index yields a reference, so it has no null to return: a bad index must throw,
    // and the NULL comes from `guarded`.
    return toHandle<DataDescriptor>(&directoryOf(block).getDataDescriptor(index));
  });
}

DataDescriptor* ORV_CALL orv_getDataDescriptor(DataBlock* block, const char* name) {
  return guarded<DataDescriptor*>(nullptr, [&] {
    // The lookup by name yields a pointer, and a null for no match passes through the cast
    // unchanged. NULL therefore covers both a missing name and a failure.
    return toHandle<DataDescriptor>(
        directoryOf(block).getDataDescriptor(WideString::fromCString(name)));
  });
}

DataDescriptor* ORV_CALL orv_getDataDescriptorFromDD(DataDirectory* directory, const char* name) {
  return guarded<DataDescriptor*>(nullptr, [&] {
    return toHandle<DataDescriptor>(
        resolve<orv::DataDirectory>(directory).getDataDescriptor(WideString::fromCString(name)));
  });
}

// The index found can be passed to orv_getDataDescriptorByIndex for the same block.
int ORV_CALL orv_getParamIndex(DataBlock* block, const char* name) {
  return guarded(kStatusFailure,
                 [&] { return directoryOf(block).getParamIndex(WideString::fromCString(name)); });
}

}  // extern "C"
