#pragma once
#include "access/spectrum_document.h"
#include "pellix/pellix.h"

namespace pellix::com {

// The component's one class: an IPellixCom over one SpectrumDocument. Created plain or
// aggregated; entered only from the thread of the apartment that created it, so its
// reference count is a plain integer. Every member returns S_OK or, through ReportError,
// DISP_E_EXCEPTION; no exception leaves it.
class CPellixCom final : public ISupportErrorInfo, public IPellixCom {
 public:
  // A new object, aggregated in `outer` when that is not null, answering `iid`. The class
  // factory has already refused an aggregating caller that asks for anything but IUnknown.
  static HRESULT create(IUnknown* outer, REFIID iid, void** object) noexcept;

  CPellixCom(const CPellixCom&) = delete;
  CPellixCom& operator=(const CPellixCom&) = delete;

  // IUnknown of every interface but the object's own: handed to the controlling unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

  HRESULT STDMETHODCALLTYPE OpenFile(BSTR PathName) override;
  HRESULT STDMETHODCALLTYPE SaveFile(BSTR PathName) override;
  HRESULT STDMETHODCALLTYPE ExportToAscii(BSTR PathName) override;
  HRESULT STDMETHODCALLTYPE ExportSingleSpectrumToAscii(BSTR PathName, LONG Spectrum) override;
  HRESULT STDMETHODCALLTYPE CopyToClipboard(LONG Spectrum) override;
  HRESULT STDMETHODCALLTYPE GetSpectrumData(LONG Spectrum, LONG NoOfPoints, double* XArray,
                                            double* YArray) override;
  HRESULT STDMETHODCALLTYPE GetDataPoint(LONG Spectrum, LONG Point, double* XValue,
                                         double* YValue) override;
  HRESULT STDMETHODCALLTYPE GetNoOfPoints(LONG Spectrum, LONG* NoOfPoints) override;
  HRESULT STDMETHODCALLTYPE GetZIndex(LONG Spectrum, LONG* ZIndex) override;
  HRESULT STDMETHODCALLTYPE SetZIndex(LONG Spectrum, LONG ZIndex) override;
  HRESULT STDMETHODCALLTYPE SetSpectrumData(LONG NoOfSpectra, LONG NoOfPoints, double* XArray,
                                            double* YArray, BSTR Time, BSTR Date,
                                            LONG ZIndex) override;
  HRESULT STDMETHODCALLTYPE AddSpectrum(LONG Spectrum, LONG NoOfPoints, double* YArray,
                                        LONG ZIndex) override;
  HRESULT STDMETHODCALLTYPE UpdateSpectrum(LONG Spectrum, LONG NoOfPoints, double* YArray) override;
  HRESULT STDMETHODCALLTYPE GetLogText(BSTR* Data) override;
  HRESULT STDMETHODCALLTYPE SetLogData(LONG NoOfBytes, char* Data, BSTR Text) override;
  HRESULT STDMETHODCALLTYPE get_Date(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_NoOfSpectra(LONG* pVal) override;
  HRESULT STDMETHODCALLTYPE get_Time(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_XAxisTitle(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_YAxisTitle(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE get_Comments(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_Comments(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_Instrument(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_Instrument(BSTR newVal) override;
  HRESULT STDMETHODCALLTYPE get_XUnit(EXUnit* pVal) override;
  HRESULT STDMETHODCALLTYPE put_XUnit(EXUnit newVal) override;
  HRESULT STDMETHODCALLTYPE get_YUnit(EYUnit* pVal) override;
  HRESULT STDMETHODCALLTYPE put_YUnit(EYUnit newVal) override;
  HRESULT STDMETHODCALLTYPE GetSizeOfLogData(LONG* NoOfBytes) override;
  HRESULT STDMETHODCALLTYPE GetLogData(LONG NoOfBytes, char* LogData) override;
  HRESULT STDMETHODCALLTYPE get_DataType(EDataType* pVal) override;
  HRESULT STDMETHODCALLTYPE put_DataType(EDataType newVal) override;
  HRESULT STDMETHODCALLTYPE get_Method(BSTR* pVal) override;
  HRESULT STDMETHODCALLTYPE put_Method(BSTR newVal) override;

 private:
  // The object's own IUnknown, the one an aggregator holds: it alone counts references and
  // answers which interfaces the object has.
  class OwnUnknown final : public IUnknown {
   public:
    explicit OwnUnknown(CPellixCom& object) : object_(object) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    CPellixCom& object_;
  };

  explicit CPellixCom(IUnknown* outer);
  ~CPellixCom();

  // The frame of every member: runs the work, turns any failure into error information.
  template <typename Work>
  static HRESULT guarded(Work&& work) noexcept;

  OwnUnknown ownUnknown_{*this};
  IUnknown* controllingUnknown_;  // the aggregator, or ownUnknown_
  ULONG references_ = 0;
  SpectrumDocument document_;
};

}  // namespace pellix::com
