// Exported functions of containers: lifecycle, header fields, subfiles and both blocks.
#include "api/guard.h"
#include "engine/orv_file.h"
#include "orvlib.h"

using orv::WideString;
using orv::api::allOnes;
using orv::api::guarded;
using orv::api::kDoubleFailure;
using orv::api::kStatusFailure;
using orv::api::kTextFailure;
using orv::api::resolve;
using orv::api::toHandle;

namespace {

// Used inside guarded operations only, so that a handle that cannot be resolved ends in the
// caller's failure value.
orv::OrvFile& containerOf(OrvFile* file) { return resolve<orv::OrvFile>(file); }

// Shared by the four text getters, which differ just in the member they pass. A call with a null
// buffer and length 0 asks for the length, so a caller can size its buffer before a second call.
int textOut(OrvFile* file, const WideString& (orv::OrvFile::*field)() const, char* buffer,
            int bufferLength) {
  return guarded(kTextFailure,
                 [&] { return (containerOf(file).*field)().copyOut(buffer, bufferLength); });
}

// The failure value of orv_open and orv_create, which orv_close accepts.
bool isFailureHandle(OrvFile* file) { return file == allOnes<OrvFile>(); }

}  // namespace

extern "C" {

int ORV_CALL orv_getSignature(OrvFile* file, char* buffer, int bufferLength) {
  return textOut(file, &orv::OrvFile::signature, buffer, bufferLength);
}
int ORV_CALL orv_getDataOrigin(OrvFile* file, char* buffer, int bufferLength) {
  return textOut(file, &orv::OrvFile::dataOrigin, buffer, bufferLength);
}
int ORV_CALL orv_getApplication(OrvFile* file, char* buffer, int bufferLength) {
  return textOut(file, &orv::OrvFile::application, buffer, bufferLength);
}
int ORV_CALL orv_getDescription(OrvFile* file, char* buffer, int bufferLength) {
  return textOut(file, &orv::OrvFile::fileDescription, buffer, bufferLength);
}
int ORV_CALL orv_getFlags(OrvFile* file) {
  return guarded(kStatusFailure, [&] { return containerOf(file).flags(); });
}
int ORV_CALL orv_getNumberOfSubfiles(OrvFile* file) {
  return guarded(kStatusFailure, [&] { return containerOf(file).nbrSubfiles(); });
}

// The result on failure is the all-ones handle, not null, so callers must test for that value.
// Until open() has succeeded the smart pointer owns the container and frees it if an exception
// leaves the operation.
OrvFile* ORV_CALL orv_open(const char* fileName, const char* access) {
  return guarded(allOnes<OrvFile>(), [&] {
    auto container = std::make_unique<orv::OrvFile>();
    container->open(fileName, access);
    return toHandle<OrvFile>(container.release());
  });
}

OrvFile* ORV_CALL orv_create(const char* fileName, const char* dataOrigin, const char* application,
                             const char* fileDescription, DataDirectory* headerDataDirectory,
                             DataDirectory* subfileDataDirectory, int estimatedNbrSubfiles,
                             int flags) {
  return guarded(allOnes<OrvFile>(), [&] {
    auto container = std::make_unique<orv::OrvFile>();
    container->create(
        fileName, WideString::fromCString(dataOrigin), WideString::fromCString(application),
        WideString::fromCString(fileDescription),
        reinterpret_cast<orv::DataDirectory*>(headerDataDirectory),
        reinterpret_cast<orv::DataDirectory*>(subfileDataDirectory), estimatedNbrSubfiles, flags);
    // Released only after create() has returned; from then on the caller owns the container
    // through the handle and gives it back with orv_close().
    return toHandle<OrvFile>(container.release());
  });
}

int ORV_CALL orv_close(OrvFile* file) {
  // Lets a caller close whatever orv_open or orv_create returned without testing it first.
  if (isFailureHandle(file)) return 0;
  return guarded(kStatusFailure, [&] {
    orv::OrvFile& container = containerOf(file);
    container.close();  // a failure keeps the container open and the handle valid
    // Reached only if close() did not throw. After this the handle, and the block handles obtained
    // from it, must not be used.
    delete &container;
    return 0;
  });
}

int ORV_CALL orv_isReadOnly(OrvFile* file) {
  return guarded(kStatusFailure, [&] { return containerOf(file).isReadOnly() ? 1 : 0; });
}

// Makes the subfile current, so its values are then found in the subfile block, and returns its
// tValue. Failure is reported as kDoubleFailure in place of that value.
double ORV_CALL orv_readSubfile(OrvFile* file, int index) {
  return guarded(kDoubleFailure, [&] { return containerOf(file).readSubfile(index); });
}

// An index equal to the number of subfiles appends; a lower one rewrites that subfile. The values
// come from the subfile block, which has to be filled beforehand.
int ORV_CALL orv_writeSubfile(OrvFile* file, int index, double tValue) {
  return guarded(kStatusFailure, [&] {
    containerOf(file).writeSubfile(index, tValue);
    return 0;
  });
}

double ORV_CALL orv_getTValue(OrvFile* file, int index) {
  return guarded(kDoubleFailure, [&] { return containerOf(file).getTValue(index); });
}

int ORV_CALL orv_getIndex(OrvFile* file, double tValue) {
  return guarded(kStatusFailure, [&] { return containerOf(file).getIndex(tValue); });
}

int ORV_CALL orv_getCurrentIndex(OrvFile* file) {
  return guarded(kStatusFailure, [&] { return containerOf(file).getCurrentIndex(); });
}

double ORV_CALL orv_getCurrentTValue(OrvFile* file) {
  return guarded(kDoubleFailure, [&] { return containerOf(file).getCurrentTValue(); });
}

// The handle refers to a block inside the container, so it is not the caller's to free. Failure
// gives all ones here, but null in orv_getSubfileDataBlock.
DataBlock* ORV_CALL orv_getHeaderDataBlock(OrvFile* file) {
  return guarded(allOnes<DataBlock>(),
                 [&] { return toHandle<DataBlock>(&containerOf(file).getHeaderDataBlock()); });
}

DataBlock* ORV_CALL orv_getSubfileDataBlock(OrvFile* file) {
  // The type is spelled out because a bare nullptr would not be deduced as a DataBlock pointer.
  return guarded<DataBlock*>(
      nullptr, [&] { return toHandle<DataBlock>(&containerOf(file).getSubfileDataBlock()); });
}

// Both ends are included: deleting 1 to 3 of five subfiles leaves the former 0 and 4, now numbered
// 0 and 1.
int ORV_CALL orv_deleteSubfiles(OrvFile* file, int first, int last) {
  return guarded(kStatusFailure, [&] {
    containerOf(file).deleteSubfiles(first, last);
    return 0;
  });
}

// The reverse of deleting: keeping 1 to 3 of five subfiles drops 0 and 4, and the former 1 becomes
// 0.
int ORV_CALL orv_keepSubfiles(OrvFile* file, int first, int last) {
  return guarded(kStatusFailure, [&] {
    containerOf(file).keepSubfiles(first, last);
    return 0;
  });
}

}  // extern "C"
