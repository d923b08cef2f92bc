#pragma once
// The spectrum component registered while the tests run, as the tool needs it on Windows
// (COM activation); nothing to do on Linux.
#include <gtest/gtest.h>

namespace orvtool::test {

class ComponentRegistration : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace orvtool::test
