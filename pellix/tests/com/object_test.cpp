// A PellixCom object through its binary interface: identity, error information, the
// state of a fresh object and calls that cross into the core.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/com_helpers.h"
#include "support/component.h"

namespace pellix::test {
namespace {

// Calls a PellixCom object through its interface pointer and checks result codes, returned values
// and the error information that failing calls leave behind. A global environment registers the
// component before the tests and unregisters it afterwards, because the error source depends on
// that registration. The fixture then gives each test a new object and clears old error
// information. Tests that need data fill the object first and read it back through other members.
// The one test that removes the registration must restore it for those that follow.
constexpr IID kIDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr char16_t kProgId[] = u"Varnholt.PellixCom.1";
// The shell's own text for a null pointer the member needs.
constexpr char16_t kNullPointer[] = u"A required pointer parameter is null";

// The component stays registered while the tests run, so error sources carry the ProgID.
class Registration : public ::testing::Environment {
 public:
  void SetUp() override {
    // This apartment lasts only for the registration call; the fixture makes its own for each
    // test.
    Apartment apartment;
    ASSERT_EQ(Component().registerServer(), S_OK);
  }
  void TearDown() override {
    Apartment apartment;
    EXPECT_EQ(Component().unregisterServer(), S_OK);
  }
};
// Runs during static initialisation, so the environment is known before the tests start.
// GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto* const registration = ::testing::AddGlobalTestEnvironment(new Registration);

class PellixObject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(component.create(nullptr, IID_IPellixCom, object.out()), S_OK);
    ASSERT_TRUE(object);
    // COM keeps error information for the thread and not for the object, so an earlier failure
    // could still be waiting here.
    takeErrorInfo();  // start without error information
  }

  // Fills the object with two spectra of five points through SetSpectrumData.
  void setTwoSpectra() {
    std::vector<double> x = {1, 2, 3, 4, 5};
    // Five Y values serve a call that announces two spectra of five points. They become the first
    // spectrum, and the round trip test expects the second to read back as zeros.
    std::vector<double> y = {0.5, 1.5, 2.5, 3.5, 4.5};
    Bstr time(u"9:05");
    Bstr date(u"18/6/2018");
    // Time comes before date in this call, and the final 7 is what GetZIndex later returns for
    // spectrum 0. A failing ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(object->SetSpectrumData(2, 5, x.data(), y.data(), time.get(), date.get(), 7), S_OK);
  }

  Apartment apartment;
  Component component;
  // Declared last, so the object is released before the component and the apartment are destroyed.
  ComPtr<IPellixCom> object;
};

TEST_F(PellixObject, AnswersItsInterfacesOnly) {
  struct Case {
    const char* name;
    const IID& iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"IUnknown", IID_IUnknown, S_OK},
      {"IPellixCom", IID_IPellixCom, S_OK},
      {"ISupportErrorInfo", IID_ISupportErrorInfo, S_OK},
      {"IDispatch", kIDispatch, E_NOINTERFACE},
      {"IClassFactory", IID_IClassFactory, E_NOINTERFACE},
      {"IErrorInfo", IID_IErrorInfo, E_NOINTERFACE},
  };
  ComPtr<IUnknown> identity;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, identity.out()), S_OK);
  for (const Case& c : cases) {
    // An IUnknown pointer can receive any of these interfaces, since every COM interface begins
    // with the IUnknown methods.
    ComPtr<IUnknown> answer;
    EXPECT_EQ(object->QueryInterface(c.iid, answer.out()), c.expected) << c.name;
    if (c.expected != S_OK) {
      // A refused query must also leave the out pointer null.
      EXPECT_FALSE(answer) << c.name;
      continue;
    }
    // Every interface leads back to the same identity.
    ComPtr<IUnknown> back;
    ASSERT_EQ(answer->QueryInterface(IID_IUnknown, back.out()), S_OK) << c.name;
    // COM defines identity by the IUnknown pointer alone. Pointers to other interfaces of the same
    // object may differ, so the test compares only after asking for IUnknown again.
    EXPECT_EQ(back.get(), identity.get()) << c.name;
  }
  EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(PellixObject, SupportsErrorInfoForIPellixComOnly) {
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.out()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IPellixCom), S_OK);
  // S_FALSE is a success code, so the exact value is compared; a SUCCEEDED test could not tell it
  // from S_OK.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(kIDispatch), S_FALSE);
}

TEST_F(PellixObject, StartsEmptyWithItsDefaultUnits) {
  // Each variable starts with a value other than the expected default, for example -1 for a count
  // of 0 and pixels for nanometres. A getter that returns S_OK without writing its result is
  // caught that way.
  LONG spectra = -1;
  EXUnit xUnit = EXUNIT_PIXEL;
  EYUnit yUnit = EYUNIT_VOLTS;
  EDataType dataType = EDATA_GENERAL;
  LONG logBytes = -1;
  Bstr logText;
  EXPECT_EQ(object->get_NoOfSpectra(&spectra), S_OK);
  EXPECT_EQ(object->get_XUnit(&xUnit), S_OK);
  EXPECT_EQ(object->get_YUnit(&yUnit), S_OK);
  EXPECT_EQ(object->get_DataType(&dataType), S_OK);
  EXPECT_EQ(object->GetSizeOfLogData(&logBytes), S_OK);
  EXPECT_EQ(object->GetLogText(logText.out()), S_OK);
  EXPECT_EQ(spectra, 0);
  EXPECT_EQ(xUnit, EXUNIT_NANOMETRES);
  EXPECT_EQ(yUnit, EYUNIT_COUNTS);
  EXPECT_EQ(dataType, EDATA_RAMAN);
  EXPECT_EQ(logBytes, 0);
  EXPECT_EQ(logText.text(), u"");
}

// Every failure comes back as DISP_E_EXCEPTION with error information for IPellixCom.
TEST_F(PellixObject, FailingMembersReportThroughErrorInfo) {
  struct Case {
    const char* name;
    // Takes the object as a parameter, so that one table can hold calls with quite different
    // arguments.
    std::function<HRESULT(IPellixCom&)> call;
    std::u16string description;
  };
  // Ends in .spc, so the extension is acceptable and the failure has to come from opening the
  // file. The lambdas capture these locals by reference, so they must outlive the table.
  const Bstr missing(u"no such folder/missing.spc");
  // Nothing here creates this file either. The expected message therefore shows that the extension
  // is judged before any attempt to open it.
  const Bstr wrongExtension(u"spectrum.spx");
  double x = 0;
  double y = 0;
  char buffer[4] = {};
  const std::vector<Case> cases = {
      {"OpenFile null", [](IPellixCom& o) { return o.OpenFile(nullptr); }, u"File does not exist"},
      {"OpenFile missing", [&](IPellixCom& o) { return o.OpenFile(missing.get()); },
       u"Unable to open file"},
      {"OpenFile .spx", [&](IPellixCom& o) { return o.OpenFile(wrongExtension.get()); },
       u"File must have an spc extension"},
      {"GetSpectrumData empty", [&](IPellixCom& o) { return o.GetSpectrumData(0, 1, &x, &y); },
       u"The X and/or Y Data Array can not be found"},
      {"GetDataPoint empty", [&](IPellixCom& o) { return o.GetDataPoint(0, 0, &x, &y); },
       u"The spectrum parameter does not lie in the expected range"},
      {"GetNoOfPoints empty",
       [](IPellixCom& o) {
         LONG n = 0;
         return o.GetNoOfPoints(0, &n);
       },
       u"The spectrum parameter does not lie in the expected range"},
      {"GetSizeOfLogData null", [](IPellixCom& o) { return o.GetSizeOfLogData(nullptr); },
       u"Invalid parameter for returning size of log data"},
      {"GetLogData negative", [&](IPellixCom& o) { return o.GetLogData(-1, buffer); },
       u"Invalid size of log data parameter"},
      // Pointers the interface leaves without a message of its own.
      {"NoOfSpectra null", [](IPellixCom& o) { return o.get_NoOfSpectra(nullptr); }, kNullPointer},
      {"Comments null", [](IPellixCom& o) { return o.get_Comments(nullptr); }, kNullPointer},
      {"XUnit null", [](IPellixCom& o) { return o.get_XUnit(nullptr); }, kNullPointer},
      {"GetLogText null", [](IPellixCom& o) { return o.GetLogText(nullptr); }, kNullPointer},
      // The core's own checks come first.
      {"GetNoOfPoints null on empty", [](IPellixCom& o) { return o.GetNoOfPoints(0, nullptr); },
       u"The spectrum parameter does not lie in the expected range"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(*object.get()), DISP_E_EXCEPTION) << c.name;
    // Taking the report after each call keeps one case's error from being mistaken for that of the
    // next.
    const ErrorReport report = takeErrorInfo();
    // Without error information the remaining fields mean nothing, so the test stops here and the
    // later cases do not run.
    ASSERT_EQ(report.taken, S_OK) << c.name;
    EXPECT_EQ(report.description, c.description) << c.name;
    EXPECT_TRUE(report.guid == IID_IPellixCom) << c.name;
    EXPECT_EQ(report.source, kProgId) << c.name;
    EXPECT_EQ(report.helpFile, u"") << c.name;
    EXPECT_EQ(report.helpContext, 0u) << c.name;
  }
}

TEST_F(PellixObject, ErrorSourceStaysUnsetWhileUnregistered) {
  ASSERT_EQ(component.unregisterServer(), S_OK);
  EXPECT_EQ(object->GetSizeOfLogData(nullptr), DISP_E_EXCEPTION);
  // Read straight after the failing call, before registering again makes further calls into the
  // component.
  const ErrorReport report = takeErrorInfo();
  // The registration is restored before the report is checked, so a failing check below cannot
  // leave the later tests without their ProgID.
  ASSERT_EQ(component.registerServer(), S_OK);
  ASSERT_EQ(report.taken, S_OK);
  // Only the source depends on the registration; the description is delivered all the same.
  EXPECT_EQ(report.source, u"");
  EXPECT_EQ(report.description, u"Invalid parameter for returning size of log data");
}

TEST_F(PellixObject, SpectrumDataRoundTrips) {
  setTwoSpectra();
  LONG spectra = 0;
  EXPECT_EQ(object->get_NoOfSpectra(&spectra), S_OK);
  EXPECT_EQ(spectra, 2);

  double x[5] = {};
  double y[5] = {};
  ASSERT_EQ(object->GetSpectrumData(0, 5, x, y), S_OK);
  for (int i = 0; i < 5; ++i) {
    // Exact comparison is sound because whole and half numbers of this size have exact binary
    // forms. At i = 2 the expected point is x = 3, y = 2.5.
    EXPECT_EQ(x[i], i + 1);
    EXPECT_EQ(y[i], i + 0.5);
  }
  // The arrays are reused and still hold the first spectrum, so the zeros in y must have been
  // written by this call. The X values are the same for both spectra.
  ASSERT_EQ(object->GetSpectrumData(1, 5, x, y), S_OK);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(x[i], i + 1);
    EXPECT_EQ(y[i], 0.0);
  }
  LONG zIndex = 0;
  EXPECT_EQ(object->GetZIndex(0, &zIndex), S_OK);
  EXPECT_EQ(zIndex, 7);

  Bstr date;
  Bstr time;
  EXPECT_EQ(object->get_Date(date.out()), S_OK);
  EXPECT_EQ(object->get_Time(time.out()), S_OK);
  // The two texts differ, so a mix-up of date and time between setter and getters would show. Both
  // come back as given, with no zero added to the day, month or hour.
  EXPECT_EQ(date.text(), u"18/6/2018");
  EXPECT_EQ(time.text(), u"9:05");
}

TEST_F(PellixObject, HeaderTextKeepsCharactersOfTheCodePage) {
  for (const char16_t* text :
       {u"r\u00e9sum\u00e9 of a caf\u00e9 sample", u"", u"\u00b5m \u00b1 \u00b0C"}) {
    // The same object is used for all three texts. The empty one follows a longer one, so it must
    // clear the old comments and not leave them standing.
    const Bstr comments(text);
    ASSERT_EQ(object->put_Comments(comments.get()), S_OK);
    Bstr back;
    ASSERT_EQ(object->get_Comments(back.out()), S_OK);
    EXPECT_EQ(back.text(), text);
  }
  // A null BSTR is the empty text.
  ASSERT_EQ(object->put_Comments(nullptr), S_OK);
  Bstr back;
  ASSERT_EQ(object->get_Comments(back.out()), S_OK);
  EXPECT_EQ(back.text(), u"");
}

TEST_F(PellixObject, AxisTitlesComeFromTheStringTable) {
  setTwoSpectra();
  struct Case {
    EXUnit unit;
    std::u16string title;
  };
  const Case cases[] = {
      {EXUNIT_MICRONS, u"Wavelength / \u00b5m"},
      {EXUNIT_WAVENUMBERS, u"Wavenumbers / cm-1"},
      {EXUNIT_PIXEL, u"Pixel Number"},
  };
  for (const Case& c : cases) {
    // The test sets only the unit and never a title, so the title read next has to follow from the
    // unit.
    ASSERT_EQ(object->put_XUnit(c.unit), S_OK);
    Bstr title;
    ASSERT_EQ(object->get_XAxisTitle(title.out()), S_OK);
    EXPECT_EQ(title.text(), c.title);
  }
  ASSERT_EQ(object->put_YUnit(EYUNIT_ARBITRARY), S_OK);
  Bstr title;
  ASSERT_EQ(object->get_YAxisTitle(title.out()), S_OK);
  EXPECT_EQ(title.text(), u"Intensity / Arbitrary Units");
}

TEST_F(PellixObject, LogDataRoundTrips) {
  char data[4] = {1, 2, 3, 4};
  const Bstr text(u"abc \u00e9");
  ASSERT_EQ(object->SetLogData(4, data, text.get()), S_OK);
  LONG size = 0;
  ASSERT_EQ(object->GetSizeOfLogData(&size), S_OK);
  // Counts the four data bytes only; the five characters of the log text are not part of it.
  EXPECT_EQ(size, 4);
  char back[4] = {};
  ASSERT_EQ(object->GetLogData(4, back), S_OK);
  // The length is given explicitly because the data is bytes and not a terminated string.
  EXPECT_EQ(std::string(back, 4), std::string(data, 4));
  Bstr textBack;
  ASSERT_EQ(object->GetLogText(textBack.out()), S_OK);
  EXPECT_EQ(textBack.text(), u"abc \u00e9");
}

}  // namespace
}  // namespace pellix::test
