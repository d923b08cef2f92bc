// The type library embedded in pellix.dll, held against the binary interface: every member
// in vtable order with its identifier, kind, help string and parameters, the enumerations,
// the coclass and the library's own attributes; and its registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/com_helpers.h"
#include "support/component.h"
#include "support/registry_access.h"

namespace pellix::test {
namespace {

// Takes the length from the BSTR itself, so embedded zeros are kept. The caller still owns and
// frees the BSTR.
std::u16string text(const BSTR value) {
  return std::u16string(reinterpret_cast<const char16_t*>(value), SysStringLen(value));
}

// Holds the attributes of a type for as long as the object lives and hands them back to the
// ITypeInfo they came from. As a temporary it lasts to the end of the full expression, long enough
// for a single comparison.
template <typename Attribute>
class Attributes {
 public:
  // The result code is not kept. Success shows in the pointer, which callers test through operator
  // bool before they use the arrow.
  explicit Attributes(ITypeInfo* info) : info_(info) { info_->GetTypeAttr(&attributes_); }
  ~Attributes() {
    if (attributes_ != nullptr) info_->ReleaseTypeAttr(attributes_);
  }
  const Attribute* operator->() const { return attributes_; }
  explicit operator bool() const { return attributes_ != nullptr; }

 private:
  // Borrowed without a reference of its own: the ITypeInfo must outlive this object, since the
  // destructor calls it.
  ITypeInfo* info_;
  Attribute* attributes_ = nullptr;
};
using TypeAttributes = Attributes<TYPEATTR>;

// The same arrangement for one function's description. The index is the position among the
// functions that the type itself declares, so 0 is the first one after the inherited IUnknown
// members.
class Function {
 public:
  Function(ITypeInfo* info, UINT index) : info_(info) { info_->GetFuncDesc(index, &description_); }
  ~Function() {
    if (description_ != nullptr) info_->ReleaseFuncDesc(description_);
  }
  const FUNCDESC* operator->() const { return description_; }
  explicit operator bool() const { return description_ != nullptr; }

 private:
  ITypeInfo* info_;
  FUNCDESC* description_ = nullptr;
};

struct Documentation {
  std::u16string name;
  std::u16string help;
};

// Given MEMBERID_NIL it answers for the type itself, otherwise for the member with that
// identifier. The texts are copied into the result before the two BSTRs go.
Documentation documentationOf(ITypeInfo* info, MEMBERID member) {
  Bstr name, help;
  info->GetDocumentation(member, name.out(), help.out(), nullptr, nullptr);
  return {name.text(), help.text()};
}

// Spells a type the way kMembers does. Pointers recurse: a VT_PTR to VT_R8 becomes "double" and
// then "double*", and a BSTR handed out becomes "BSTR*".
std::u16string typeName(ITypeInfo* info, const TYPEDESC& type) {
  switch (type.vt) {
    case VT_PTR:
      return typeName(info, *type.lptdesc) + u"*";
    case VT_BSTR:
      return u"BSTR";
    case VT_I4:
      return u"long";
    case VT_R8:
      return u"double";
    case VT_I1:
      return u"char";
    case VT_HRESULT:
      return u"HRESULT";
    case VT_USERDEFINED: {
      ComPtr<ITypeInfo> referenced;
      // The reference is a handle with meaning only to the ITypeInfo that gave it, so that one has
      // to resolve it. If it cannot, "?" matches no expected signature and the test fails with a
      // readable text.
      if (FAILED(
              info->GetRefTypeInfo(type.hreftype, reinterpret_cast<ITypeInfo**>(referenced.out()))))
        return u"?";
      return documentationOf(referenced.get(), MEMBERID_NIL).name;
    }
    default: {
      // A type not listed above still gets a name, such as "vt2" for VT_I2, so that a mismatch
      // shows which type was found. The text is plain ASCII, so it can be widened character by
      // character.
      const std::string code = "vt" + std::to_string(type.vt);
      return std::u16string(code.begin(), code.end());
    }
  }
}

// The order of the checks fixes the spelling: in and out give "in,out", out and retval give
// "out,retval". A put's parameter is plain "in".
std::u16string direction(USHORT flags) {
  std::u16string result;
  if (flags & PARAMFLAG_FIN) result += u"in";
  if (flags & PARAMFLAG_FOUT) result += result.empty() ? u"out" : u",out";
  if (flags & PARAMFLAG_FRETVAL) result += u",retval";
  return result;
}

// The values are those of INVOKEKIND, so a member's kind can be cast and compared directly with
// the one in its description.
enum Kind { kMethod = INVOKE_FUNC, kGet = INVOKE_PROPERTYGET, kPut = INVOKE_PROPERTYPUT };

struct Member {
  std::u16string name;
  Kind kind;
  std::u16string help;
  // "direction type name"; a put's parameter is unnamed in the table (its get's names win).
  std::vector<std::u16string> parameters;
};

// The order is the vtable's, and the index is used as such: it gives the identifier, the slot
// after IUnknown's three and the function's position. Each put has to come directly after its get,
// since the put's identifier is worked out from the row before. Help strings are the library's own
// and need not repeat the name: XUnit has "property XType". A row added in between also moves the
// slots 16 and 28 that OffsetsReachTheObjectsMembers calls.
const std::vector<Member> kMembers = {
    {u"OpenFile", kMethod, u"method OpenFile", {u"in BSTR PathName"}},
    {u"SaveFile", kMethod, u"method SaveFile", {u"in BSTR PathName"}},
    {u"ExportToAscii", kMethod, u"method ExportToAscii", {u"in BSTR PathName"}},
    {u"ExportSingleSpectrumToAscii",
     kMethod,
     u"method ExportSingleSpectrumToAscii",
     {u"in BSTR PathName", u"in long Spectrum"}},
    {u"CopyToClipboard", kMethod, u"method CopyToClipboard", {u"in long Spectrum"}},
    {u"GetSpectrumData",
     kMethod,
     u"method GetSpectrumData",
     {u"in long Spectrum", u"in long NoOfPoints", u"out double* XArray", u"out double* YArray"}},
    {u"GetDataPoint",
     kMethod,
     u"method GetDataPoint",
     {u"in long Spectrum", u"in long Point", u"out double* XValue", u"out double* YValue"}},
    {u"GetNoOfPoints",
     kMethod,
     u"method GetNoOfPoints",
     {u"in long Spectrum", u"out long* NoOfPoints"}},
    {u"GetZIndex", kMethod, u"method GetZIndex", {u"in long Spectrum", u"out long* ZIndex"}},
    {u"SetZIndex", kMethod, u"method SetZIndex", {u"in long Spectrum", u"in long ZIndex"}},
    {u"SetSpectrumData",
     kMethod,
     u"method SetSpectrumData",
     {u"in long NoOfSpectra", u"in long NoOfPoints", u"in double* XArray", u"in double* YArray",
      u"in BSTR Time", u"in BSTR Date", u"in long ZIndex"}},
    {u"AddSpectrum",
     kMethod,
     u"method AddSpectrum",
     {u"in long Spectrum", u"in long NoOfPoints", u"in double* YArray", u"in long ZIndex"}},
    {u"UpdateSpectrum",
     kMethod,
     u"method UpdateSpectrum",
     {u"in long Spectrum", u"in long NoOfPoints", u"in double* YArray"}},
    {u"GetLogText", kMethod, u"method GetLogData", {u"out BSTR* Data"}},
    {u"SetLogData",
     kMethod,
     u"method SetLogData",
     {u"in long NoOfBytes", u"in char* Data", u"in BSTR Text"}},
    {u"Date", kGet, u"property Date", {u"out,retval BSTR* pVal"}},
    {u"NoOfSpectra", kGet, u"property NoOfSpectra", {u"out,retval long* pVal"}},
    {u"Time", kGet, u"property Time", {u"out,retval BSTR* pVal"}},
    {u"XAxisTitle", kGet, u"property XAxisTitle", {u"out,retval BSTR* pVal"}},
    {u"YAxisTitle", kGet, u"property YAxisTitle", {u"out,retval BSTR* pVal"}},
    {u"Comments", kGet, u"property Comments", {u"out,retval BSTR* pVal"}},
    {u"Comments", kPut, u"property Comments", {u"in BSTR"}},
    {u"Instrument", kGet, u"property Instrument", {u"out,retval BSTR* pVal"}},
    {u"Instrument", kPut, u"property Instrument", {u"in BSTR"}},
    {u"XUnit", kGet, u"property XType", {u"out,retval EXUnit* pVal"}},
    {u"XUnit", kPut, u"property XType", {u"in EXUnit"}},
    {u"YUnit", kGet, u"property YType", {u"out,retval EYUnit* pVal"}},
    {u"YUnit", kPut, u"property YType", {u"in EYUnit"}},
    {u"GetSizeOfLogData", kMethod, u"method GetSizeOfLogData", {u"out long* NoOfBytes"}},
    {u"GetLogData", kMethod, u"method GetLogData", {u"in long NoOfBytes", u"in,out char* LogData"}},
    {u"DataType", kGet, u"property DataType", {u"out,retval EDataType* pVal"}},
    {u"DataType", kPut, u"property DataType", {u"in EDataType"}},
    {u"Method", kGet, u"property Method", {u"out,retval BSTR* pVal"}},
    {u"Method", kPut, u"property Method", {u"in BSTR"}},
};

class TypeLibrary : public ::testing::Test {
 protected:
  // Loads the library straight from the component's file. REGKIND_NONE keeps the registry out of
  // it, so these tests need no registration and leave none behind. A fatal failure here keeps the
  // test body from running with an empty library.
  void SetUp() override {
    const std::u16string path = componentPath();
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(LoadTypeLibEx(reinterpret_cast<LPCOLESTR>(path.c_str()), REGKIND_NONE,
                            reinterpret_cast<ITypeLib**>(library.out())),
              S_OK);
  }

  // A failed lookup is recorded here, but a function that returns a value cannot use ASSERT, so
  // the callers check the result before they use it.
  ComPtr<ITypeInfo> typeInfo(REFGUID guid) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(library->GetTypeInfoOfGuid(guid, reinterpret_cast<ITypeInfo**>(info.out())), S_OK);
    return info;
  }

  // The type of a name, an alias followed to what it stands for.
  ComPtr<ITypeInfo> typeInfo(std::u16string_view name) {
    ComPtr<ITypeInfo> found;
    // Only an enumeration ends the search. A match of another kind, such as an alias with the same
    // name, is kept but the loop goes on in case the enumeration comes later. Without one the last
    // match is returned, which the caller's check for TKIND_ENUM then refuses; with no match at
    // all the result is empty.
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
      Bstr typeName;
      library->GetDocumentation(static_cast<INT>(i), typeName.out(), nullptr, nullptr, nullptr);
      if (typeName.text() != name) continue;
      library->GetTypeInfo(i, reinterpret_cast<ITypeInfo**>(found.out()));
      const TypeAttributes attributes(found.get());
      if (attributes && attributes->typekind == TKIND_ENUM) return found;
    }
    return found;
  }

  // Declared ahead of the library because members are destroyed in reverse order: the library is
  // released first, while the apartment still exists.
  Apartment apartment;
  ComPtr<ITypeLib> library;
};

TEST_F(TypeLibrary, DescribesTheLibrary) {
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
  EXPECT_TRUE(attributes->guid == LIBID_PELLIXLib);
  EXPECT_EQ(attributes->lcid, 0x409u);
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  // Built for the module's own bitness: a 32-bit host reads win32 layouts.
  EXPECT_EQ(attributes->syskind, sizeof(void*) == 4 ? SYS_WIN32 : SYS_WIN64);
  // Every check since the attributes were fetched is an EXPECT, so no failure can return early and
  // skip this release.
  library->ReleaseTLibAttr(attributes);
  Bstr name, help;
  // Index -1 asks for the documentation of the library itself, not of one of its types.
  ASSERT_EQ(library->GetDocumentation(-1, name.out(), help.out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.text(), u"PELLIXLib");
  EXPECT_EQ(help.text(), u"Pellix 1.0 Type Library");
}

TEST_F(TypeLibrary, DescribesTheCoclass) {
  ComPtr<ITypeInfo> coclass = typeInfo(CLSID_PellixCom);
  ASSERT_TRUE(coclass);
  const TypeAttributes attributes(coclass.get());
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
  // The coclass lists exactly one interface. Its flags make it the default, and its reference,
  // resolved through the coclass, leads to IPellixCom.
  ASSERT_EQ(attributes->cImplTypes, 1);
  INT flags = 0;
  ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE reference = 0;
  ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &reference), S_OK);
  ComPtr<ITypeInfo> implemented;
  ASSERT_EQ(coclass->GetRefTypeInfo(reference, reinterpret_cast<ITypeInfo**>(implemented.out())),
            S_OK);
  EXPECT_TRUE(TypeAttributes(implemented.get())->guid == IID_IPellixCom);
  const Documentation documentation = documentationOf(coclass.get(), MEMBERID_NIL);
  EXPECT_EQ(documentation.name, u"PellixCom");
  EXPECT_EQ(documentation.help, u"PellixCom Class");
}

TEST_F(TypeLibrary, DescribesTheCustomInterface) {
  ComPtr<ITypeInfo> info = typeInfo(IID_IPellixCom);
  ASSERT_TRUE(info);
  const TypeAttributes attributes(info.get());
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
  // None of the three flags may be set: the interface is neither dual, nor marked for OLE
  // Automation, nor reachable through IDispatch. Clients call it through its vtable.
  EXPECT_FALSE(attributes->wTypeFlags &
               (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE));
  // The size of the whole table, with IUnknown's three slots ahead of the 34 in kMembers: 37 * 8 =
  // 296 bytes in a 64-bit build, 148 in a 32-bit one.
  EXPECT_EQ(attributes->cbSizeVft, (3 + kMembers.size()) * sizeof(void*));
  const Documentation documentation = documentationOf(info.get(), MEMBERID_NIL);
  EXPECT_EQ(documentation.name, u"IPellixCom");
  EXPECT_EQ(documentation.help, u"IPellixCom Interface");

  // For an interface the single implemented type is its base, here IUnknown. That is what makes
  // the 3 in the slot arithmetic right.
  ASSERT_EQ(attributes->cImplTypes, 1);
  HREFTYPE reference = 0;
  ASSERT_EQ(info->GetRefTypeOfImplType(0, &reference), S_OK);
  ComPtr<ITypeInfo> base;
  ASSERT_EQ(info->GetRefTypeInfo(reference, reinterpret_cast<ITypeInfo**>(base.out())), S_OK);
  EXPECT_TRUE(TypeAttributes(base.get())->guid == IID_IUnknown);
}

TEST_F(TypeLibrary, ListsEveryMemberInVtableOrder) {
  ComPtr<ITypeInfo> info = typeInfo(IID_IPellixCom);
  ASSERT_TRUE(info);
  // Fatal on a mismatch, since the loop below uses the same index for the table and the library.
  ASSERT_EQ(TypeAttributes(info.get())->cFuncs, kMembers.size());
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    const Member& member = kMembers[i];
    // Counts from 1 in the messages, while the index and the identifiers count from 0.
    const std::string where = "member " + std::to_string(i + 1);
    const Function function(info.get(), static_cast<UINT>(i));
    ASSERT_TRUE(function) << where;
    // A put shares the identifier of the get before it.
    const auto position = static_cast<MEMBERID>(member.kind == kPut ? i - 1 : i);
    // OpenFile, at index 0, has 0x60010000. The put of Comments is at index 21 but shares position
    // 20 with its get, so both have 0x60010014.
    EXPECT_EQ(function->memid, 0x60010000 + position) << where;
    // The offset is in bytes from the start of the table and does count IUnknown: OpenFile is at 3
    // * 8 = 24 in a 64-bit build and at 12 in a 32-bit one. A put shares its get's identifier but
    // has a slot of its own.
    EXPECT_EQ(function->oVft, static_cast<SHORT>((3 + i) * sizeof(void*))) << where;
    EXPECT_EQ(function->invkind, static_cast<INVOKEKIND>(member.kind)) << where;
    EXPECT_EQ(function->funckind, FUNC_PUREVIRTUAL) << where;
    EXPECT_EQ(function->callconv, CC_STDCALL) << where;
    EXPECT_EQ(typeName(info.get(), function->elemdescFunc.tdesc), u"HRESULT") << where;

    // Names and help strings are found by identifier, so a put answers with its get's.
    const Documentation documentation = documentationOf(info.get(), function->memid);
    EXPECT_EQ(documentation.name, member.name) << where;
    EXPECT_EQ(documentation.help, member.help) << where;

    ASSERT_EQ(static_cast<std::size_t>(function->cParams), member.parameters.size()) << where;
    // GetNames fills in the member's own name first and then its parameters'. Eight places just
    // suffice for the longest member, SetSpectrumData, with its seven parameters; a longer one
    // would need a larger array.
    BSTR names[8] = {};
    UINT nameCount = 0;
    info->GetNames(function->memid, names, 8, &nameCount);
    for (SHORT p = 0; p < function->cParams; ++p) {
      const ELEMDESC& parameter = function->lprgelemdescParam[p];
      std::u16string signature =
          direction(parameter.paramdesc.wParamFlags) + u" " + typeName(info.get(), parameter.tdesc);
      // The shift by one steps over the member's name. A put is left out because its identifier is
      // also the get's, so the name found would be the get's pVal.
      if (member.kind != kPut && static_cast<UINT>(p + 1) < nameCount)
        signature += u" " + text(names[p + 1]);
      EXPECT_EQ(signature, member.parameters[static_cast<std::size_t>(p)]) << where;
    }
    // The names are BSTRs that belong to the caller. Nothing between the call and this loop
    // returns early, so they are freed even when a check has failed.
    for (UINT n = 0; n < nameCount; ++n) SysFreeString(names[n]);
  }
}

// The slots the type library names are the object's own: two members called through the
// raw function table at the offsets it gives.
TEST_F(TypeLibrary, OffsetsReachTheObjectsMembers) {
  // Declared before the object, so that it is destroyed after it: the object is released while the
  // component is still there.
  Component component;
  ComPtr<IPellixCom> object;
  {
    // The factory is needed only to make the object. The inner scope releases it before any member
    // is called.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(component.getClassObject(CLSID_PellixCom, IID_IClassFactory, factory.out()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPellixCom, object.out()), S_OK);
  }
  ComPtr<ITypeInfo> info = typeInfo(IID_IPellixCom);
  ASSERT_TRUE(info);
  // Turns a function's byte offset into the entry of the object's own table, whose address is the
  // first thing the object holds. Index 16 has the offset (3 + 16) * sizeof(void*), so it gives
  // entry 19.
  auto slot = [&](UINT index) {
    const Function function(info.get(), index);
    void** table = *reinterpret_cast<void***>(object.get());
    return table[static_cast<std::size_t>(function->oVft) / sizeof(void*)];
  };

  using GetLong = HRESULT(STDMETHODCALLTYPE*)(IPellixCom*, LONG*);
  // Starts at -1, so the 0 expected below must have been written by the call.
  LONG spectra = -1;
  EXPECT_EQ(reinterpret_cast<GetLong>(slot(16))(object.get(), &spectra), S_OK);  // NoOfSpectra
  EXPECT_EQ(spectra, 0);
  // Clears whatever error information the thread may still hold, so that the description read
  // after the next call is that call's own.
  takeErrorInfo();
  // The null pointer makes this member refuse, and the text of the refusal shows that the slot led
  // to GetSizeOfLogData and not to a neighbour.
  EXPECT_EQ(reinterpret_cast<GetLong>(slot(28))(object.get(), nullptr),
            DISP_E_EXCEPTION);  // GetSizeOfLogData
  EXPECT_EQ(takeErrorInfo().description, u"Invalid parameter for returning size of log data");
}

TEST_F(TypeLibrary, DeclaresTheEnumerations) {
  struct Enumeration {
    std::u16string name;
    std::vector<std::u16string> members;  // values count from 0
  };
  const Enumeration enumerations[] = {
      {u"EXUnit",
       {u"EXUNIT_PIXEL", u"EXUNIT_RAMANSHIFT", u"EXUNIT_WAVENUMBERS", u"EXUNIT_NANOMETRES",
        u"EXUNIT_EV", u"EXUNIT_MICRONS", u"EXUNIT_MILLIMETRES", u"EXUNIT_METRES",
        u"EXUNIT_ARBITRARY", u"EXUNIT_MASS"}},
      {u"EYUnit",
       {u"EYUNIT_COUNTS", u"EYUNIT_ABSORBANCE", u"EYUNIT_TRANSMISSION", u"EYUNIT_INTEFEROGRAM",
        u"EYUNIT_ARBITRARY", u"EYUNIT_MILLIAMPS", u"EYUNIT_MILLIBAR", u"EYUNIT_PERCENTAGE",
        u"EYUNIT_VOLTS"}},
      {u"EDataType", {u"EDATA_GENERAL", u"EDATA_RAMAN", u"EDATA_FTIR", u"EDATA_MASS_SPECTROMETRY"}},
  };
  for (const Enumeration& enumeration : enumerations) {
    // Narrowed one character at a time for the failure messages, which suits these names because
    // they are plain ASCII.
    const std::string where(enumeration.name.begin(), enumeration.name.end());
    ComPtr<ITypeInfo> info = typeInfo(enumeration.name);
    ASSERT_TRUE(info) << where;
    const TypeAttributes attributes(info.get());
    ASSERT_EQ(attributes->typekind, TKIND_ENUM) << where;
    ASSERT_EQ(attributes->cVars, enumeration.members.size()) << where;
    // The position in the library serves as the expected value too, so this checks the order, the
    // name and the number of each constant together. EXUNIT_EV, fifth in its list, must be 4.
    for (UINT i = 0; i < attributes->cVars; ++i) {
      VARDESC* variable = nullptr;
      ASSERT_EQ(info->GetVarDesc(i, &variable), S_OK) << where;
      // The pointer to the value read below shares its place in VARDESC with an instance offset,
      // and it is the valid one only for a constant.
      EXPECT_EQ(variable->varkind, VAR_CONST) << where;
      EXPECT_EQ(variable->lpvarValue->vt, VT_I4) << where;
      EXPECT_EQ(variable->lpvarValue->lVal, static_cast<LONG>(i)) << where;
      EXPECT_EQ(documentationOf(info.get(), variable->memid).name, enumeration.members[i]) << where;
      info->ReleaseVarDesc(variable);
    }
  }
}

TEST_F(TypeLibrary, RegistrationRegistersIt) {
  Component component;
  const std::u16string key = u"TypeLib\\" + guidText(LIBID_PELLIXLib) + u"\\1.0";
  ASSERT_EQ(component.registerServer(), S_OK);
  EXPECT_EQ(registryValue(key, u""), u"Pellix 1.0 Type Library");
  ComPtr<ITypeLib> registered;
  // Finds the library by identifier, version and language through the registry, so it succeeds
  // only if the entries lead to a loadable file.
  EXPECT_EQ(
      LoadRegTypeLib(LIBID_PELLIXLib, 1, 0, 0x409, reinterpret_cast<ITypeLib**>(registered.out())),
      S_OK);
  // Lets go of the library before unregistering, so that the second attempt starts from an empty
  // pointer and has to go through the registry again.
  registered.reset();

  ASSERT_EQ(component.unregisterServer(), S_OK);
  EXPECT_FALSE(registryKeyExists(key));
  EXPECT_NE(
      LoadRegTypeLib(LIBID_PELLIXLib, 1, 0, 0x409, reinterpret_cast<ITypeLib**>(registered.out())),
      S_OK);
}

// Registered for the user alone, the library has the keys the machine-wide registration
// writes, by the same names and with the same values, in the user's classes only.
TEST_F(TypeLibrary, PerUserRegistrationWritesTheMachinesKeysForTheUser) {
  Component component;
  const std::u16string libraryKey = u"TypeLib\\" + guidText(LIBID_PELLIXLib);
  const std::u16string version = libraryKey + u"\\1.0";
  // The platform key depends on the bitness of the build, and the locale 0x409 appears as its
  // hexadecimal digits without a prefix.
  const std::u16string keys[] = {
      version,
      version + (sizeof(void*) == 8 ? u"\\409\\win64" : u"\\409\\win32"),
      version + u"\\FLAGS",
      version + u"\\HELPDIR",
  };
  // The machine's values are recorded and its registration is then removed before the user's
  // begins. Otherwise the check that the machine's classes stay empty could not tell a stray write
  // from what was already there.
  std::vector<std::u16string> machineValues;
  ASSERT_EQ(component.registerServer(), S_OK);
  for (const std::u16string& key : keys) {
    const auto value = registryValue(key, u"");
    ASSERT_TRUE(value.has_value()) << std::string(key.begin(), key.end());
    machineValues.push_back(*value);
  }
  ASSERT_EQ(component.unregisterServer(), S_OK);

  ASSERT_EQ(callDllInstall(true, u"user"), S_OK);
  EXPECT_FALSE(registryKeyExists(libraryKey, Classes::machine));
  // Both registrations come from the same component, so the values must agree exactly, paths
  // included.
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(registryValue(keys[i], u"", Classes::user), machineValues[i])
        << std::string(keys[i].begin(), keys[i].end());
  }
  // Uninstalling for the user has to remove the library's whole key, not just the version under
  // it.
  ASSERT_EQ(callDllInstall(false, u"user"), S_OK);
  EXPECT_FALSE(registryKeyExists(libraryKey, Classes::user));
}

}  // namespace
}  // namespace pellix::test
