/*
 * Puts the spectrum document behind its COM interface. Each document method runs its work inside
 * guarded, which turns a C++ exception into COM error information and a failing HRESULT; arguments
 * are converted on the way in and results are written out only once the core has succeeded.
 * Identity is split in two: OwnUnknown keeps the object's own reference count and answers queries,
 * while the object's public IUnknown methods go to the controlling unknown, which is the outer
 * object when there is one. Objects come from create, and each holds a module lock for as long as
 * it lives.
 */
#include "com/pellix_com.h"

#include <new>
#include <optional>
#include <string>

#include "base/failure.h"
#include "com/error_report.h"
#include "com/module.h"
#include "platform/com_platform.h"

namespace pellix::com {

namespace {

using platform::TextKind;

// The core keeps its own copies of the interface's enumerations (access/spectrum_document.h),
// so that it needs no COM declarations; they hold the values widl generates from pellix.idl.
static_assert(pellix::EXUNIT_PIXEL == int32_t{::EXUNIT_PIXEL});
// The unit and data type properties cast between the two sets of enumerations without a mapping,
// so a value that differed would silently change its meaning for callers.
static_assert(pellix::EXUNIT_RAMANSHIFT == int32_t{::EXUNIT_RAMANSHIFT});
static_assert(pellix::EXUNIT_WAVENUMBERS == int32_t{::EXUNIT_WAVENUMBERS});
static_assert(pellix::EXUNIT_NANOMETRES == int32_t{::EXUNIT_NANOMETRES});
static_assert(pellix::EXUNIT_EV == int32_t{::EXUNIT_EV});
static_assert(pellix::EXUNIT_MICRONS == int32_t{::EXUNIT_MICRONS});
static_assert(pellix::EXUNIT_MILLIMETRES == int32_t{::EXUNIT_MILLIMETRES});
static_assert(pellix::EXUNIT_METRES == int32_t{::EXUNIT_METRES});
static_assert(pellix::EXUNIT_ARBITRARY == int32_t{::EXUNIT_ARBITRARY});
static_assert(pellix::EXUNIT_MASS == int32_t{::EXUNIT_MASS});

static_assert(pellix::EYUNIT_COUNTS == int32_t{::EYUNIT_COUNTS});
static_assert(pellix::EYUNIT_ABSORBANCE == int32_t{::EYUNIT_ABSORBANCE});
static_assert(pellix::EYUNIT_TRANSMISSION == int32_t{::EYUNIT_TRANSMISSION});
static_assert(pellix::EYUNIT_INTEFEROGRAM == int32_t{::EYUNIT_INTEFEROGRAM});
static_assert(pellix::EYUNIT_ARBITRARY == int32_t{::EYUNIT_ARBITRARY});
static_assert(pellix::EYUNIT_MILLIAMPS == int32_t{::EYUNIT_MILLIAMPS});
static_assert(pellix::EYUNIT_MILLIBAR == int32_t{::EYUNIT_MILLIBAR});
static_assert(pellix::EYUNIT_PERCENTAGE == int32_t{::EYUNIT_PERCENTAGE});
static_assert(pellix::EYUNIT_VOLTS == int32_t{::EYUNIT_VOLTS});

static_assert(pellix::EDATA_GENERAL == int32_t{::EDATA_GENERAL});
static_assert(pellix::EDATA_RAMAN == int32_t{::EDATA_RAMAN});
static_assert(pellix::EDATA_FTIR == int32_t{::EDATA_FTIR});
static_assert(pellix::EDATA_MASS_SPECTROMETRY == int32_t{::EDATA_MASS_SPECTROMETRY});

// Failures the shell reports itself, where the core has no message.
constexpr char kNullPointer[] = "A required pointer parameter is null";
constexpr char kOutOfMemory[] = "Not enough memory to complete the operation";
constexpr char kUnexpected[] = "Unexpected internal failure";

// An out pointer the shell writes through itself. It is checked after the core has run, so
// that the core's own messages take precedence; pointers handed to the core are the core's
// to check.
template <typename Value>
Value& required(Value* pointer) {
  // Throws instead of returning a code, so it may be used only inside guarded.
  if (pointer == nullptr) throw Failure(kNullPointer);
  return *pointer;
}

// A path as the core takes it. One that is no file's name exactly fails as a file that cannot
// be opened does, rather than reaching the file of a name like it; so does one with a NUL,
// where the system would end the name.
std::string pathOf(BSTR path) {
  std::optional<std::string> name = platform::pathName(path);
  // A BSTR carries its length and can hold a NUL in the middle: "a.spc", NUL, "x" would otherwise
  // open a.spc.
  if (!name || name->find('\0') != std::string::npos) throw Failure(message::kUnableToOpenFile);
  return std::move(*name);
}

// The argument text is built before this body runs, so a failure there leaves the caller's
// variable untouched. After the null check the result is cleared first, so that a failing widen
// leaves null rather than an old value the caller might free. By COM's rule for out parameters the
// string then belongs to the caller.
void returnText(BSTR* out, const std::string& text, TextKind kind) {
  BSTR& result = required(out);
  result = nullptr;
  result = platform::widen(text, kind);
}

}  // namespace

// Runs the work and maps how it ends to an HRESULT. Failure has no base class, so it needs a
// handler of its own. The last handler must stay: the function is noexcept, and an exception let
// past it would terminate the process. Each failure comes back as DISP_E_EXCEPTION, so callers
// tell them apart only by the description.
template <typename Work>
HRESULT CPellixCom::guarded(Work&& work) noexcept {
  try {
    work();
    return S_OK;
  } catch (const Failure& failure) {
    return ReportError(failure.message());
  } catch (const std::bad_alloc&) {
    return ReportError(kOutOfMemory);
  } catch (...) {
    return ReportError(kUnexpected);
  }
}

// Life and identity.

CPellixCom::CPellixCom(IUnknown* outer)
    : controllingUnknown_(outer != nullptr ? outer : &ownUnknown_) {
  // Comes after the members are built: if one of them throws, no destructor runs, and a lock
  // already taken would never be given back. The outer object is held without AddRef, because it
  // owns this one and a counted reference back would keep both alive for ever.
  lockModule();
}

CPellixCom::~CPellixCom() { unlockModule(); }

HRESULT CPellixCom::create(IUnknown* outer, REFIID iid, void** object) noexcept {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  CPellixCom* created = nullptr;
  try {
    created = new CPellixCom(outer);
  } catch (...) {
    // A throwing constructor leaves nothing to release, since new frees the memory itself.
    return E_OUTOFMEMORY;
  }
  // The object lives from here on by its own count: a failing query destroys it again.
  created->ownUnknown_.AddRef();
  // Asks ownUnknown_ and not the object, whose QueryInterface would go to the outer object under
  // aggregation and return that one's interfaces.
  const HRESULT result = created->ownUnknown_.QueryInterface(iid, object);
  // A successful query took a reference for the caller, which is the one that remains.
  created->ownUnknown_.Release();
  return result;
}

HRESULT CPellixCom::OwnUnknown::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  IUnknown* answer = nullptr;
  if (iid == IID_IUnknown) {
    // IUnknown must be this inner one and not the object's: an outer object needs it to reach and
    // release the object without being sent back to itself.
    answer = this;
  } else if (iid == IID_IPellixCom) {
    answer = static_cast<IPellixCom*>(&object_);
  } else if (iid == IID_ISupportErrorInfo) {
    answer = static_cast<ISupportErrorInfo*>(&object_);
  }
  *object = answer;
  if (answer == nullptr) return E_NOINTERFACE;
  // Called through the interface handed out, so the reference lands where its Release will go:
  // IUnknown counts here, the other two go through the object to the controlling unknown.
  answer->AddRef();
  return S_OK;
}

ULONG CPellixCom::OwnUnknown::AddRef() { return ++object_.references_; }

ULONG CPellixCom::OwnUnknown::Release() {
  // The count is copied because delete also destroys this OwnUnknown, a member of the object;
  // nothing in either may be touched afterwards.
  const ULONG left = --object_.references_;
  if (left == 0) delete &object_;
  return left;
}

// Without an outer object the controlling unknown is ownUnknown_, so these three calls end in the
// methods above.
HRESULT CPellixCom::QueryInterface(REFIID iid, void** object) {
  return controllingUnknown_->QueryInterface(iid, object);
}
ULONG CPellixCom::AddRef() { return controllingUnknown_->AddRef(); }
ULONG CPellixCom::Release() { return controllingUnknown_->Release(); }

HRESULT CPellixCom::InterfaceSupportsErrorInfo(REFIID iid) {
  // Must name the interface whose IID ReportError puts into the error information, since clients
  // ask here before relying on it.
  return iid == IID_IPellixCom ? S_OK : S_FALSE;
}

// Files, exports and the clipboard.

HRESULT CPellixCom::OpenFile(BSTR PathName) {
  return guarded([&] {
    std::optional<std::string> path;
    // A null path stays nullopt, so that the core chooses the failure for it; pathOf would treat
    // it as text.
    if (PathName != nullptr) path = pathOf(PathName);
    document_.openFile(path);
  });
}

HRESULT CPellixCom::SaveFile(BSTR PathName) {
  return guarded([&] {
    std::optional<std::string> path;
    if (PathName != nullptr) path = pathOf(PathName);
    document_.saveFile(path);
  });
}

// A null path is the empty one, which no file has.
HRESULT CPellixCom::ExportToAscii(BSTR PathName) {
  return guarded([&] { document_.exportToAscii(pathOf(PathName)); });
}

HRESULT CPellixCom::ExportSingleSpectrumToAscii(BSTR PathName, LONG Spectrum) {
  // The path is converted before the core runs, so a bad path is reported ahead of a bad spectrum
  // number.
  return guarded([&] { document_.exportSingleSpectrumToAscii(pathOf(PathName), Spectrum); });
}

HRESULT CPellixCom::CopyToClipboard(LONG Spectrum) {
  return guarded([&] { document_.copyToClipboard(Spectrum); });
}

// Spectra.

HRESULT CPellixCom::GetSpectrumData(LONG Spectrum, LONG NoOfPoints, double* XArray,
                                    double* YArray) {
  return guarded([&] { document_.getSpectrumData(Spectrum, NoOfPoints, XArray, YArray); });
}

HRESULT CPellixCom::GetDataPoint(LONG Spectrum, LONG Point, double* XValue, double* YValue) {
  return guarded([&] { document_.getDataPoint(Spectrum, Point, XValue, YValue); });
}

HRESULT CPellixCom::GetNoOfPoints(LONG Spectrum, LONG* NoOfPoints) {
  return guarded([&] {
    // Fetched into a local first: if the core throws, the caller's variable keeps its value.
    const int32_t count = document_.getNoOfPoints(Spectrum);
    required(NoOfPoints) = count;
  });
}

HRESULT CPellixCom::GetZIndex(LONG Spectrum, LONG* ZIndex) {
  return guarded([&] {
    const int32_t zIndex = document_.getZIndex(Spectrum);
    required(ZIndex) = zIndex;
  });
}

HRESULT CPellixCom::SetZIndex(LONG Spectrum, LONG ZIndex) {
  return guarded([&] { document_.setZIndex(Spectrum, ZIndex); });
}

HRESULT CPellixCom::SetSpectrumData(LONG NoOfSpectra, LONG NoOfPoints, double* XArray,
                                    double* YArray, BSTR Time, BSTR Date, LONG ZIndex) {
  return guarded([&] {
    // Both texts are strings to the compiler, so swapping them would go unnoticed: time comes
    // before date. They are converted before the call, and a failing conversion leaves the
    // document as it was.
    document_.setSpectrumData(NoOfSpectra, NoOfPoints, XArray, YArray,
                              platform::narrow(Time, TextKind::header),
                              platform::narrow(Date, TextKind::header), ZIndex);
  });
}

HRESULT CPellixCom::AddSpectrum(LONG Spectrum, LONG NoOfPoints, double* YArray, LONG ZIndex) {
  return guarded([&] { document_.addSpectrum(Spectrum, NoOfPoints, YArray, ZIndex); });
}

HRESULT CPellixCom::UpdateSpectrum(LONG Spectrum, LONG NoOfPoints, double* YArray) {
  return guarded([&] { document_.updateSpectrum(Spectrum, NoOfPoints, YArray); });
}

HRESULT CPellixCom::get_NoOfSpectra(LONG* pVal) {
  return guarded([&] {
    const int32_t count = document_.noOfSpectra();
    required(pVal) = count;
  });
}

// Header properties.

HRESULT CPellixCom::get_Date(BSTR* pVal) {
  return guarded([&] { returnText(pVal, document_.date(), TextKind::header); });
}

HRESULT CPellixCom::get_Time(BSTR* pVal) {
  return guarded([&] { returnText(pVal, document_.time(), TextKind::header); });
}

HRESULT CPellixCom::get_XAxisTitle(BSTR* pVal) {
  return guarded([&] { returnText(pVal, document_.xAxisTitle(), TextKind::header); });
}

HRESULT CPellixCom::get_YAxisTitle(BSTR* pVal) {
  return guarded([&] { returnText(pVal, document_.yAxisTitle(), TextKind::header); });
}

HRESULT CPellixCom::get_Comments(BSTR* pVal) {
  return guarded([&] { returnText(pVal, document_.comments(), TextKind::header); });
}

HRESULT CPellixCom::put_Comments(BSTR newVal) {
  // Setter and getter must name the same TextKind, or a text could come back changed.
  return guarded([&] { document_.setComments(platform::narrow(newVal, TextKind::header)); });
}

HRESULT CPellixCom::get_Instrument(BSTR* pVal) {
  return guarded([&] { returnText(pVal, document_.instrument(), TextKind::header); });
}

HRESULT CPellixCom::put_Instrument(BSTR newVal) {
  return guarded([&] { document_.setInstrument(platform::narrow(newVal, TextKind::header)); });
}

HRESULT CPellixCom::get_Method(BSTR* pVal) {
  return guarded([&] { returnText(pVal, document_.method(), TextKind::header); });
}

HRESULT CPellixCom::put_Method(BSTR newVal) {
  return guarded([&] { document_.setMethod(platform::narrow(newVal, TextKind::header)); });
}

HRESULT CPellixCom::get_XUnit(EXUnit* pVal) {
  // No local is needed here, as the core's xUnit() does not fail and the null check cannot hide
  // another message.
  return guarded([&] { required(pVal) = static_cast<EXUnit>(document_.xUnit()); });
}

HRESULT CPellixCom::put_XUnit(EXUnit newVal) {
  // A caller can pass a number outside the enumeration; it reaches the core unchecked.
  return guarded([&] { document_.setXUnit(newVal); });
}

HRESULT CPellixCom::get_YUnit(EYUnit* pVal) {
  return guarded([&] { required(pVal) = static_cast<EYUnit>(document_.yUnit()); });
}

HRESULT CPellixCom::put_YUnit(EYUnit newVal) {
  return guarded([&] { document_.setYUnit(newVal); });
}

HRESULT CPellixCom::get_DataType(EDataType* pVal) {
  return guarded([&] { required(pVal) = static_cast<EDataType>(document_.dataType()); });
}

HRESULT CPellixCom::put_DataType(EDataType newVal) {
  return guarded([&] { document_.setDataType(newVal); });
}

// Log block.

HRESULT CPellixCom::GetSizeOfLogData(LONG* NoOfBytes) {
  return guarded([&] {
    // Checked by hand rather than with required, because this pointer has a fixed message of its
    // own.
    if (NoOfBytes == nullptr) throw Failure(message::kLogSizeParameter);
    *NoOfBytes = document_.sizeOfLogData();
  });
}

HRESULT CPellixCom::GetLogData(LONG NoOfBytes, char* LogData) {
  // The cast only changes the pointer's type: log data are raw bytes and, unlike the log text, are
  // not converted. The count and the pointer go to the core as they came.
  return guarded([&] { document_.getLogData(NoOfBytes, reinterpret_cast<uint8_t*>(LogData)); });
}

HRESULT CPellixCom::GetLogText(BSTR* Data) {
  // The core's logText() ends at the first NUL, so anything stored behind one is not returned.
  return guarded([&] { returnText(Data, document_.logText(), TextKind::log); });
}

HRESULT CPellixCom::SetLogData(LONG NoOfBytes, char* Data, BSTR Text) {
  return guarded([&] {
    // The text is converted before the core is called, so a failure there leaves the old log block
    // in place. The core refuses a negative count, or null data with a positive one.
    document_.setLogData(NoOfBytes, reinterpret_cast<const uint8_t*>(Data),
                         platform::narrow(Text, TextKind::log));
  });
}

}  // namespace pellix::com
