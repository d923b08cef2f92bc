/*
 * Checks the texts that the library's exceptions carry and how the guard around the C interface
 * hides them from callers. Derived classes put their own name and an arrow before the detail,
 * while the root class and system errors carry bare text. The guard runs a callable and returns
 * its result, or the failure value it was given when anything is thrown.
 */
#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <string>

#include "api/guard.h"
#include "platform/platform.h"

namespace orv {
namespace {

TEST(Exceptions, MessagesCarryTheirClassPrefix) {
  EXPECT_STREQ(IllegalArgumentException("index").message(), "IlegalArgumentException --> index");
  EXPECT_STREQ(IllegalArgumentException("fileName").message(),
               "IlegalArgumentException --> fileName");
  EXPECT_STREQ(IOException("File not opened").message(), "IOException --> File not opened");
  EXPECT_STREQ(IndexOutOfBoundsException("IntelInputDataStream.readInt").message(),
               "IndexOutOfBoundsException --> IntelInputDataStream.readInt");
  EXPECT_STREQ(NullPointerException("b").message(), "NullPointerException --> b");
  EXPECT_STREQ(OrvException("Empty factory").message(), "Empty factory");
  // Without a text the message is null, not empty, so test it before making a std::string from it.
  EXPECT_EQ(OrvException().message(), nullptr);
}

TEST(Exceptions, EveryClassIsCaughtAsTheRoot) {
  try {
    throw IndexOutOfBoundsException("offset or length");
  } catch (const OrvException& e) {
    EXPECT_STREQ(e.message(), "IndexOutOfBoundsException --> offset or length");
  }
}

TEST(Exceptions, SystemErrorCarriesTheSystemTextWithoutPrefix) {
  const IOException notFound = platform::systemError(2);  // file not found, on both systems
  const char* text = notFound.message();
  ASSERT_NE(text, nullptr);
  EXPECT_GT(std::string(text).size(), 0u);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(std::string(text).rfind("IOException", 0), std::string::npos);
}

TEST(Guard, TurnsEveryFailureIntoTheFailureValue) {
  EXPECT_EQ(api::guarded(-1, []() -> int { throw IOException("File corrupted"); }), -1);
  EXPECT_EQ(api::guarded(-1, []() -> int { throw std::bad_alloc(); }), -1);
  // An int has no exception base class, so only a catch-all handler can stop it.
  EXPECT_EQ(api::guarded(-1, []() -> int { throw 42; }), -1);
  EXPECT_EQ(api::guarded(api::kDoubleFailure, []() -> double { throw NullPointerException("b"); }),
            -1.7976931348623157e308);
  EXPECT_EQ(api::guarded(-1, [] { return 7; }), 7);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(api::allOnes<void>()), ~uintptr_t{0});
}

}  // namespace
}  // namespace orv
