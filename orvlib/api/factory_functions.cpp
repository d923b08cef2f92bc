// Exported functions of the factory.
#include "api/guard.h"
#include "data/factory.h"
#include "orvlib.h"

using orv::api::allOnes;
using orv::api::guarded;
using orv::api::kStatusFailure;
using orv::api::toHandle;

extern "C" {

int ORV_CALL orv_addToFactory(const char* fileName, const char* key) {
  return guarded(kStatusFailure, [&] {
    orv::Factory::instance().add(fileName, key);
    return 0;
  });
}

void ORV_CALL orv_destroyFactory(void) {
  // `guarded` needs a result type, so the operation returns a dummy 0 that is dropped; a failure
  // here goes unreported.
  guarded(0, [] {
    orv::Factory::instance().destroy();
    return 0;
  });
}

DataDirectory* ORV_CALL orv_factory(const char* key) {
  // Failure is the all-ones pointer, so callers must compare with that value; a test for NULL
  // would miss it.
  return guarded(allOnes<DataDirectory>(),
                 [&] { return toHandle<DataDirectory>(orv::Factory::instance().find(key)); });
}

}  // extern "C"
