#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"

namespace orv::test {

// Runs `operation` and checks it throws class E (or one derived from it) with the given
// message; E = OrvException accepts any class of the family.
template <typename E, typename Operation>
::testing::AssertionResult throwsWith(Operation&& operation, const std::string& message) {
  try {
    try {
      operation();
    } catch (const E& e) {
      const std::string actual = e.message() ? e.message() : "<no message>";
      if (actual == message) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "message was \"" << actual << "\", expected \"" << message << "\"";
    }
  } catch (const OrvException& e) {
    return ::testing::AssertionFailure()
           << "another exception class: " << (e.message() ? e.message() : "");
  }
  return ::testing::AssertionFailure() << "nothing was thrown";
}

}  // namespace orv::test
