// COM activation of the class registered for the user alone: by its class identifier and by
// both ProgIDs while registered, by neither once unregistered.
#include <gtest/gtest.h>

#include "support/com_helpers.h"
#include "support/component.h"
#include "support/registered_for_user.h"
#include "support/registry_access.h"

namespace pellix::test {
namespace {

class PerUserActivation : public RegisteredForTheUserAlone {};

TEST_F(PerUserActivation, CreatesTheClassByIdentifierAndByProgId) {
  // Where COM does not show classes registered for the user, the activation below could not find
  // the class, so the test is skipped instead of failing.
  if (!classesRootShowsUserClasses())
    GTEST_SKIP() << "this system's COM looks classes up among the machine's alone";
  ComPtr<IPellixCom> object;
  EXPECT_EQ(CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPellixCom,
                             object.out()),
            S_OK);
  // The ProgID with a version and the one without must both lead to the same class identifier.
  for (const wchar_t* progId : {L"Varnholt.PellixCom.1", L"Varnholt.PellixCom"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_PellixCom);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPellixCom, object.out()),
              S_OK);
  }
}

TEST_F(PerUserActivation, KnowsTheClassNoLongerOnceUnregistered) {
  // Asserted, since the checks below mean nothing while the class is still registered.
  ASSERT_EQ(unregisterComponent(Classes::user), S_OK);
  ComPtr<IPellixCom> object;
  EXPECT_EQ(CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPellixCom,
                             object.out()),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
  CLSID clsid{};
  // An unknown ProgID has an error code of its own, different from the REGDB_E_CLASSNOTREG that
  // CoCreateInstance gives for an unknown class identifier.
  EXPECT_EQ(CLSIDFromProgID(L"Varnholt.PellixCom.1", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace pellix::test
