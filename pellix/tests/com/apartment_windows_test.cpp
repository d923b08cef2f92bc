// The class lives in single-threaded apartments ("Apartment") and IPellixCom has no proxy:
// a thread that entered a single-threaded apartment creates and uses the object; a thread of
// the multithreaded apartment gets E_NOINTERFACE from CoCreateInstance, since COM makes the
// object in an apartment of its own and cannot hand the interface across.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/com_helpers.h"
#include "support/spc_image.h"
#include "test_support/temp_folder.h"

namespace pellix::test {
namespace {

struct Outcome {
  HRESULT created = E_FAIL;
  bool objectReturned = false;
  HRESULT opened = E_FAIL;
  LONG spectra = -1;
  HRESULT unknownCreated = E_FAIL;  // asking for IUnknown instead
  HRESULT interfaceFromUnknown = E_FAIL;
};

// Creates the object on a thread of its own that entered the apartment `model`, and opens
// `path` with it.
Outcome createOnThread(COINIT model, const std::string& path) {
  Outcome outcome;
  std::thread thread([&] {
    if (FAILED(CoInitializeEx(nullptr, model))) return;
    {
      ComPtr<IPellixCom> object;
      outcome.created = CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IPellixCom, object.out());
      outcome.objectReturned = static_cast<bool>(object);
      if (object) {
        const Bstr name(std::u16string(path.begin(), path.end()));
        outcome.opened = object->OpenFile(name.get());
        object->get_NoOfSpectra(&outcome.spectra);
      }
      ComPtr<IUnknown> unknown;
      outcome.unknownCreated = CoCreateInstance(CLSID_PellixCom, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IUnknown, unknown.out());
      if (unknown)
        outcome.interfaceFromUnknown = unknown->QueryInterface(IID_IPellixCom, object.out());
    }
    CoUninitialize();
  });
  thread.join();
  return outcome;
}

// The module's tests keep the class registered machine-wide while they run.
TEST(Apartments, OnlyASingleThreadedApartmentGetsTheInterface) {
  const test_support::TempFolder folder;
  SpcImage image;
  image.exponent(-128).points(3).range(1, 3).spectra(1).subheader({.exponent = -128, .points = 3});
  image.floats({0.5f, 1.5f, 2.5f});
  const std::string path = folder.write("tiny.spc", image.bytes());

  struct Case {
    const char* name;
    COINIT model;
    Outcome expected;
  };
  const Case cases[] = {
      {"single-threaded", COINIT_APARTMENTTHREADED, {S_OK, true, S_OK, 1, S_OK, S_OK}},
      // The object is made (IUnknown crosses), but no IPellixCom reaches the thread.
      {"multithreaded",
       COINIT_MULTITHREADED,
       {E_NOINTERFACE, false, E_FAIL, -1, S_OK, E_NOINTERFACE}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = createOnThread(c.model, path);
    EXPECT_EQ(outcome.created, c.expected.created) << c.name;
    EXPECT_EQ(outcome.objectReturned, c.expected.objectReturned) << c.name;
    EXPECT_EQ(outcome.opened, c.expected.opened) << c.name;
    EXPECT_EQ(outcome.spectra, c.expected.spectra) << c.name;
    EXPECT_EQ(outcome.unknownCreated, c.expected.unknownCreated) << c.name;
    EXPECT_EQ(outcome.interfaceFromUnknown, c.expected.interfaceFromUnknown) << c.name;
  }
}

}  // namespace
}  // namespace pellix::test
