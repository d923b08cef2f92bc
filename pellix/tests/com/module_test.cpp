// The module's entry points, its class factory, aggregation and the module lock count.
#include <gtest/gtest.h>

#include "support/com_helpers.h"
#include "support/component.h"

namespace pellix::test {
namespace {

// Drives the component through its exported entry points and the class factory they hand out,
// checking result codes, out pointers and reference counts. Tests get a factory from the fixture's
// component and create objects through it, or create them through the component directly. The
// state that matters most is the module's own count of live objects and locks, read through
// canUnloadNow. A test that expects S_OK there must first have released its objects and undone its
// locks, so the order of releases and checks is part of what is tested.
class Module : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(component.loaded()); }

  // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value.
  // Callers therefore test the returned pointer before they use it.
  ComPtr<IClassFactory> classFactory() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(component.getClassObject(CLSID_PellixCom, IID_IClassFactory, factory.out()), S_OK);
    return factory;
  }

  // Declared before component, so it is constructed first and destroyed last.
  Apartment apartment;
  Component component;
};

TEST_F(Module, ExportsItsEntryPoints) {
  LoadedLibrary module(pellixModulePath());
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                           "DllUnregisterServer", "DllInstall"}) {
    EXPECT_NE(module.symbol(name), nullptr) << name;
  }
}

TEST_F(Module, GivesItsClassFactoryForItsClassOnly) {
  constexpr CLSID kOtherClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Pointing the variable at itself gives a non-null start value without an allocation. The null
  // check after the call then proves that the failing call cleared it.
  void* object = &object;
  EXPECT_EQ(component.getClassObject(kOtherClass, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = &object;
  // The class is known here, but IPellixCom belongs to its objects and not to the factory, so the
  // code differs from that for an unknown class.
  EXPECT_EQ(component.getClassObject(CLSID_PellixCom, IID_IPellixCom, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(component.getClassObject(CLSID_PellixCom, IID_IClassFactory, nullptr), E_POINTER);

  ComPtr<IUnknown> unknown;
  ASSERT_EQ(component.getClassObject(CLSID_PellixCom, IID_IUnknown, unknown.out()), S_OK);
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, factory.out()), S_OK);
}

TEST_F(Module, FactoryCreatesPlainObjects) {
  ComPtr<IClassFactory> factory = classFactory();
  ASSERT_TRUE(factory);
  // An interface the object lacks: no object, and none left behind.
  void* none = &none;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // S_OK although the factory is still held: a reference to the factory does not count as an
  // object, and the failed creation left nothing counted.
  EXPECT_EQ(component.canUnloadNow(), S_OK);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPellixCom, nullptr), E_POINTER);

  ComPtr<IPellixCom> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPellixCom, object.out()), S_OK);
  ASSERT_TRUE(object);
  LONG count = -1;
  EXPECT_EQ(object->get_NoOfSpectra(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// An aggregator that hands IPellixCom on to the inner object and counts its own references.
class Outer final : public IUnknown {
 public:
  // Answers IUnknown with the aggregate itself and passes IPellixCom to the inner object's own
  // unknown. Every other interface is refused, even one that the inner object has.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    if (iid == IID_IPellixCom && inner != nullptr) return inner->QueryInterface(iid, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Never deletes: the aggregator lives on the test's stack and the count is there only to be
  // compared.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }

  IUnknown* inner = nullptr;
  // Starts at one for the test's own hold.
  ULONG references = 1;
};

TEST_F(Module, AggregatedObjectDelegatesItsUnknown) {
  Outer outer;
  void* refused = &refused;
  // COM lets an aggregator ask only for IUnknown at creation, since it needs the inner object's
  // own unknown to control its lifetime.
  EXPECT_EQ(component.create(&outer, IID_IPellixCom, &refused), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);

  ASSERT_EQ(component.create(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  ASSERT_NE(outer.inner, nullptr);
  // Creation must leave no reference on the aggregator. One held by the inner object would form a
  // cycle that neither side could end.
  EXPECT_EQ(outer.references, 1u);

  // Interfaces of the inner object count references on, and answer for, the aggregate.
  IPellixCom* pellix = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IPellixCom, reinterpret_cast<void**>(&pellix)), S_OK);
  EXPECT_EQ(outer.references, 2u);
  IUnknown* identity = nullptr;
  ASSERT_EQ(pellix->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  // The query for identity raised the count from 2 to 3; this brings it back to 2, which the
  // pellix pointer accounts for.
  identity->Release();
  ISupportErrorInfo* errors = nullptr;
  EXPECT_EQ(pellix->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)),
            E_NOINTERFACE)
      << "the aggregator does not expose it";
  LONG count = -1;
  EXPECT_EQ(pellix->get_NoOfSpectra(&count), S_OK);
  EXPECT_EQ(count, 0);
  pellix->Release();
  EXPECT_EQ(outer.references, 1u);

  // The inner object's own unknown keeps it alive, and the module with it.
  EXPECT_EQ(component.canUnloadNow(), S_FALSE);
  // The pellix pointer has to be released before this, because its calls run on the inner object
  // that ends here.
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(component.canUnloadNow(), S_OK);
}

TEST_F(Module, CanUnloadOnlyWithoutObjectsAndLocks) {
  EXPECT_EQ(component.canUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory = classFactory();
  ASSERT_TRUE(factory);
  {
    ComPtr<IPellixCom> first;
    ComPtr<IPellixCom> second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPellixCom, first.out()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPellixCom, second.out()), S_OK);
    EXPECT_EQ(component.canUnloadNow(), S_FALSE);
    // One of two objects goes, so the count falls from 2 to 1 and the module must still refuse to
    // unload. The second goes at the end of the block.
    first.reset();
    EXPECT_EQ(component.canUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(component.canUnloadNow(), S_OK);

  // Locks are counted, not switched on and off: two locks and one unlock leave one, hence S_FALSE,
  // and the second unlock brings it to zero.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(component.canUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(component.canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace pellix::test
