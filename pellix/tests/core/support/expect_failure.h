#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"

namespace pellix::test {

// Runs `call` and checks that it throws pellix::Failure with exactly the message `expected`:
//   EXPECT_TRUE(failsWith([&] { document.getNoOfPoints(5); }, message::kSpectrumParameterRange));
template <typename Call>
::testing::AssertionResult failsWith(Call call, const char* expected) {
  try {
    call();
  } catch (const Failure& failure) {
    if (std::string(failure.message()) == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "failed with \"" << failure.message() << "\", expected \"" << expected << "\"";
  } catch (...) {
    return ::testing::AssertionFailure() << "threw something other than pellix::Failure";
  }
  return ::testing::AssertionFailure() << "did not fail, expected \"" << expected << "\"";
}

}  // namespace pellix::test
