// Registration writes the class's keys under HKEY_CLASSES_ROOT and unregistration removes
// them again, leaving the system's CLSID key in place.
#include <gtest/gtest.h>

#include <string>

#include "support/com_helpers.h"
#include "support/component.h"
#include "support/registry_access.h"

namespace pellix::test {
namespace {

class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(registerComponent(), S_OK); }
  void TearDown() override { unregisterComponent(); }

  const std::u16string classKey = u"CLSID\\" + guidText(CLSID_PellixCom);
  Apartment apartment;
};

TEST_F(Registration, WritesTheClassKeys) {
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
      {classKey, u"", u"PellixCom Class"},
      {classKey + u"\\ProgID", u"", u"Varnholt.PellixCom.1"},
      {classKey + u"\\VersionIndependentProgID", u"", u"Varnholt.PellixCom"},
      {classKey + u"\\InprocServer32", u"", componentPath()},
      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {classKey + u"\\TypeLib", u"", guidText(LIBID_PELLIXLib)},
  };
  ASSERT_FALSE(componentPath().empty());
  for (const Entry& entry : entries) {
    const auto value = registryValue(entry.key, entry.name);
    ASSERT_TRUE(value.has_value()) << std::string(entry.key.begin(), entry.key.end());
    EXPECT_EQ(*value, entry.data) << std::string(entry.key.begin(), entry.key.end());
  }

  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_PellixCom, &progId), S_OK);
  EXPECT_EQ(textOf(progId), u"Varnholt.PellixCom.1");
  CoTaskMemFree(progId);
}

TEST_F(Registration, ReplacesTheClassKeyWhole) {
  ASSERT_TRUE(setRegistryValue(classKey + u"\\Stale", u"", u"left over"));
  ASSERT_TRUE(setRegistryValue(u"Varnholt.PellixCom\\Stale", u"", u"left over"));
  ASSERT_EQ(registerComponent(), S_OK);
  EXPECT_FALSE(registryKeyExists(classKey + u"\\Stale"));
  EXPECT_FALSE(registryKeyExists(u"Varnholt.PellixCom\\Stale"));
  EXPECT_TRUE(registryKeyExists(classKey + u"\\InprocServer32"));
}

TEST_F(Registration, UnregistrationRemovesItsKeysAndLeavesClsid) {
  // A neighbour whose name starts like the class's key is not the class's.
  const std::u16string neighbour = classKey + u"0";
  ASSERT_TRUE(setRegistryValue(neighbour, u"", u"another class"));

  ASSERT_EQ(unregisterComponent(), S_OK);
  EXPECT_FALSE(registryKeyExists(u"Varnholt.PellixCom.1"));
  EXPECT_FALSE(registryKeyExists(u"Varnholt.PellixCom"));
  EXPECT_FALSE(registryKeyExists(classKey));
  EXPECT_TRUE(registryKeyExists(u"CLSID"));
  EXPECT_EQ(registryValue(neighbour, u""), u"another class");
  deleteRegistryTree(neighbour);

  LPOLESTR progId = nullptr;
  EXPECT_NE(ProgIDFromCLSID(CLSID_PellixCom, &progId), S_OK);
  CoTaskMemFree(progId);

  // Unregistering what is not registered succeeds and changes nothing more.
  EXPECT_EQ(unregisterComponent(), S_OK);
  EXPECT_TRUE(registryKeyExists(u"CLSID"));
}

}  // namespace
}  // namespace pellix::test
