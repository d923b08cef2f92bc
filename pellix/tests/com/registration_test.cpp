// Registration writes the class's keys under HKEY_CLASSES_ROOT and unregistration removes
// them again, leaving the system's CLSID key in place. Registration for the user alone
// (DllInstall "user") writes the same keys into the user's classes and nothing into the
// machine's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/com_helpers.h"
#include "support/component.h"
#include "support/registered_for_user.h"
#include "support/registry_access.h"

namespace pellix::test {
namespace {

// Registers and unregisters the component and then looks at the registry, in the machine's classes
// and in the user's. The first fixture registers with the default target, which is the machine;
// the second starts from a registration for the user alone. Two helpers compare the complete set
// of keys or check that the key trees are absent. The registry outlives each test, so fixtures and
// tests must remove what they wrote, or the next test starts from a false state.
const std::u16string kClassKey = u"CLSID\\" + guidText(CLSID_PellixCom);
// The last entry points into kClassKey, which must therefore be defined first and never change.
// Within one file, initialisation follows the order of definition.
const char16_t* const kTreeKeys[] = {u"Varnholt.PellixCom.1", u"Varnholt.PellixCom",
                                     kClassKey.c_str()};

// Cuts each unit down to a char, which is enough for the ASCII key names and command lines shown
// in failure messages.
std::string narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// Every key and value either registration writes.
void expectClassKeys(Classes classes) {
  struct Entry {
    std::u16string key;
    std::u16string name;
    std::u16string data;
  };
  const Entry entries[] = {
      {u"Varnholt.PellixCom.1", u"", u"PellixCom Class"},
      {u"Varnholt.PellixCom.1\\CLSID", u"", guidText(CLSID_PellixCom)},
      {u"Varnholt.PellixCom", u"", u"PellixCom Class"},
      {u"Varnholt.PellixCom\\CLSID", u"", guidText(CLSID_PellixCom)},
      {u"Varnholt.PellixCom\\CurVer", u"", u"Varnholt.PellixCom.1"},
      {kClassKey, u"", u"PellixCom Class"},
      {kClassKey + u"\\ProgID", u"", u"Varnholt.PellixCom.1"},
      {kClassKey + u"\\VersionIndependentProgID", u"", u"Varnholt.PellixCom"},
      {kClassKey + u"\\InprocServer32", u"", componentPath()},
      {kClassKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {kClassKey + u"\\TypeLib", u"", guidText(LIBID_PELLIXLib)},
  };
  // With an empty path, an empty InprocServer32 value would pass the comparison below.
  ASSERT_FALSE(componentPath().empty());
  for (const Entry& entry : entries) {
    const auto value = registryValue(entry.key, entry.name, classes);
    // Must be fatal, since the next line dereferences the value. It leaves this function only, not
    // the test that called it.
    ASSERT_TRUE(value.has_value()) << narrow(entry.key);
    EXPECT_EQ(*value, entry.data) << narrow(entry.key);
  }
}

void expectNoClassKeys(Classes classes) {
  // Looking at the top key of each tree is enough, because a subkey cannot exist without its
  // parent.
  for (const char16_t* key : kTreeKeys)
    EXPECT_FALSE(registryKeyExists(key, classes)) << narrow(key);
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(registerComponent(), S_OK); }
  // The result is not checked. Some tests have already unregistered by now, and doing it again is
  // harmless.
  void TearDown() override { unregisterComponent(); }

  Apartment apartment;
};

TEST_F(Registration, WritesTheClassKeysForTheMachineOnly) {
  expectClassKeys(Classes::machine);
  expectNoClassKeys(Classes::user);

  LPOLESTR progId = nullptr;
  // Asks COM itself and not the test's registry helpers, which shows that the system can use the
  // keys. The returned string belongs to the caller and is freed with CoTaskMemFree.
  ASSERT_EQ(ProgIDFromCLSID(CLSID_PellixCom, &progId), S_OK);
  EXPECT_EQ(textOf(progId), u"Varnholt.PellixCom.1");
  CoTaskMemFree(progId);
}

TEST_F(Registration, ReplacesTheClassKeyWhole) {
  // Plants a subkey in two of the trees that registration does not write. If registering merely
  // overwrote its own values, both would survive.
  ASSERT_TRUE(setRegistryValue(kClassKey + u"\\Stale", u"", u"left over"));
  ASSERT_TRUE(setRegistryValue(u"Varnholt.PellixCom\\Stale", u"", u"left over"));
  ASSERT_EQ(registerComponent(), S_OK);
  EXPECT_FALSE(registryKeyExists(kClassKey + u"\\Stale"));
  EXPECT_FALSE(registryKeyExists(u"Varnholt.PellixCom\\Stale"));
  EXPECT_TRUE(registryKeyExists(kClassKey + u"\\InprocServer32"));
}

TEST_F(Registration, UnregistrationRemovesItsKeysAndLeavesClsid) {
  // A neighbour whose name starts like the class's key is not the class's.
  const std::u16string neighbour = kClassKey + u"0";
  // The name is the class's key with a 0 added, so a removal that matched by prefix would take
  // this key too.
  ASSERT_TRUE(setRegistryValue(neighbour, u"", u"another class"));

  ASSERT_EQ(unregisterComponent(), S_OK);
  expectNoClassKeys(Classes::machine);
  EXPECT_TRUE(registryKeyExists(u"CLSID"));
  // Compares the optional result directly; a missing value counts as unequal and needs no check of
  // its own.
  EXPECT_EQ(registryValue(neighbour, u""), u"another class");
  // Unregistration leaves the neighbour alone, so the test has to remove it.
  deleteRegistryTree(neighbour);

  LPOLESTR progId = nullptr;
  EXPECT_NE(ProgIDFromCLSID(CLSID_PellixCom, &progId), S_OK);
  // The pointer began as null, and CoTaskMemFree accepts null, so this is correct whether or not
  // the lookup produced a string.
  CoTaskMemFree(progId);

  // Unregistering what is not registered succeeds and changes nothing more.
  EXPECT_EQ(unregisterComponent(), S_OK);
  EXPECT_TRUE(registryKeyExists(u"CLSID"));
}

// Adds nothing to its base; it only gives these tests a fixture name of their own.
class PerUserRegistration : public RegisteredForTheUserAlone {};

TEST_F(PerUserRegistration, WritesTheSameKeysForTheUserOnly) {
  expectClassKeys(Classes::user);
  expectNoClassKeys(Classes::machine);
}

TEST_F(PerUserRegistration, FailingCallsNameTheProgIdAsTheirSource) {
  // The object below is created through its registration. Where COM ignores the user's classes,
  // that creation would fail for a reason this test is not about.
  if (!classesRootShowsUserClasses())
    GTEST_SKIP() << "this system's COM looks classes up among the machine's alone";
  ComPtr<IPellixCom> object;
  ASSERT_EQ(createRegisteredObject(IID_IPellixCom, object.out()), S_OK);
  EXPECT_EQ(object->GetSizeOfLogData(nullptr), DISP_E_EXCEPTION);
  const ErrorReport report = takeErrorInfo();
  ASSERT_EQ(report.taken, S_OK);
  // No registration for the machine is made here, so the user's keys alone must be enough to find
  // the ProgID.
  EXPECT_EQ(report.source, u"Varnholt.PellixCom.1");
  EXPECT_EQ(report.description, u"Invalid parameter for returning size of log data");
}

TEST_F(PerUserRegistration, UnregistrationRemovesTheUsersKeysOnly) {
  // The fixture has already registered for the user, so from here on the class is registered in
  // both places.
  ASSERT_EQ(registerComponent(Classes::machine), S_OK);
  ASSERT_EQ(unregisterComponent(Classes::user), S_OK);
  expectNoClassKeys(Classes::user);
  // The parent CLSID key is shared by other classes and must survive here just as it does for the
  // machine.
  EXPECT_TRUE(registryKeyExists(u"CLSID", Classes::user));
  expectClassKeys(Classes::machine);

  ASSERT_EQ(unregisterComponent(Classes::machine), S_OK);
  EXPECT_EQ(unregisterComponent(Classes::user), S_OK) << "nothing left to remove";
}

// DllInstall's command line names whose classes it changes; one it does not know changes
// nothing, whichever way it is called.
TEST(DllInstall, CommandLineNamesTheClassesItChanges) {
  struct Case {
    const char16_t* commandLine;
    HRESULT expected;
    bool machine;  // where the class is registered after DllInstall(TRUE, commandLine)
    bool user;
  };
  // Case is ignored, but the whole text has to match: a shorter or longer word, a leading space or
  // a second word is refused. Null and empty text both select the machine.
  const Case cases[] = {
      {u"user", S_OK, false, true},
      {u"USER", S_OK, false, true},
      {u"machine", S_OK, true, false},
      {u"Machine", S_OK, true, false},
      {u"", S_OK, true, false},
      {nullptr, S_OK, true, false},
      {u"users", E_INVALIDARG, false, false},
      {u"use", E_INVALIDARG, false, false},
      {u" user", E_INVALIDARG, false, false},
      {u"user machine", E_INVALIDARG, false, false},
      {u"all", E_INVALIDARG, false, false},
  };
  Apartment apartment;
  // There is no fixture to prepare the registry, so both places are emptied first. Otherwise an
  // old key could look like the work of the first case.
  ASSERT_EQ(unregisterComponent(Classes::machine), S_OK);
  ASSERT_EQ(unregisterComponent(Classes::user), S_OK);
  for (const Case& c : cases) {
    // A null command line cannot be narrowed. The quotes keep the empty text and the leading space
    // visible in messages.
    const std::string where = c.commandLine != nullptr ? "'" + narrow(c.commandLine) + "'" : "null";
    EXPECT_EQ(callDllInstall(true, c.commandLine), c.expected) << where;
    // Checks both places each time, so a registration that lands in the wrong one, or in both, is
    // noticed.
    EXPECT_EQ(registryKeyExists(kClassKey, Classes::machine), c.machine) << where;
    EXPECT_EQ(registryKeyExists(kClassKey, Classes::user), c.user) << where;

    // Registered both ways, an unknown command line removes neither; a known one removes
    // only its own.
    ASSERT_EQ(callDllInstall(true, u"user"), S_OK) << where;
    ASSERT_EQ(callDllInstall(true, u"machine"), S_OK) << where;
    EXPECT_EQ(callDllInstall(false, c.commandLine), c.expected) << where;
    const bool known = c.expected == S_OK;
    // A key is gone only if the command line is known and names its place. For "user" the
    // machine's key stays and the user's goes; for "all" both stay.
    EXPECT_EQ(registryKeyExists(kClassKey, Classes::machine), !(known && c.machine)) << where;
    EXPECT_EQ(registryKeyExists(kClassKey, Classes::user), !(known && c.user)) << where;
    // Clears both places for the next case. One of them may be empty already, and unregistering
    // there must succeed as well.
    EXPECT_EQ(callDllInstall(false, u"user"), S_OK) << where;
    EXPECT_EQ(callDllInstall(false, u"machine"), S_OK) << where;
  }
}

}  // namespace
}  // namespace pellix::test
