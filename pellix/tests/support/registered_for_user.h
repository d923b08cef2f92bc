#pragma once
// Tests that run with the component registered for the user alone (regsvr32 /n /i:user) and
// no machine-wide registration.
#include <gtest/gtest.h>

#include "support/component.h"
#include "support/registry_access.h"

namespace pellix::test {

class RegisteredForTheUserAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(unregisterComponent(Classes::machine), S_OK);
    ASSERT_EQ(registerComponent(Classes::user), S_OK);
  }
  void TearDown() override { unregisterComponent(Classes::user); }

  Apartment apartment;
};

}  // namespace pellix::test
