/*
 * Rebuilds the main header from the spectra and layout already in the content plus the caller's
 * settings, so both must be in place before the call. A fresh image is prepared first, taking over
 * what must survive from the old one, and then replaces it. The remaining fields are stored
 * directly into the content's header.
 */
#include "access/header_builder.h"

#include <algorithm>

#include "access/date_time_text.h"
#include "access/unit_codes.h"
#include "coding/little_endian.h"

namespace pellix {

void buildHeader(spc::Content& content, const HeaderSettings& settings) {
  using namespace spc;
  HeaderImage& image = content.header;
  uint8_t* h = image.data();

  // Everything but the comment and the experiment type starts from zero.
  HeaderImage built{};
  std::copy_n(h + header::kFcmnt.offset, header::kFcmnt.width,
              built.begin() + header::kFcmnt.offset);
  built[header::kFexper] = codeFromDataType(settings.dataType).value_or(h[header::kFexper]);
  // The old header is overwritten only now, after the lines above have read from it; h then
  // addresses the new image.
  image = built;

  uint8_t flags = content.spectra.size() == 1 ? 0 : static_cast<uint8_t>(kTmulti | kTrandm);
  if (content.layout == kLayoutCommonX) flags |= kTxvals;
  h[header::kFtflgs] = flags;
  h[header::kFversn] = kVersionNew;
  h[header::kFexp] = static_cast<uint8_t>(kFloatExponent);
  // Without spectra there is no front() to read, so fnpts, ffirst and flast stay zero.
  if (!content.spectra.empty()) {
    const Spectrum& first = content.spectra.front();
    little_endian::store<int32_t>(h + header::kFnpts, static_cast<int32_t>(first.points()));
    little_endian::store<double>(h + header::kFfirst, first.x->front());
    little_endian::store<double>(h + header::kFlast, first.x->back());
  }
  little_endian::store<int32_t>(h + header::kFnsub, static_cast<int32_t>(content.spectra.size()));
  h[header::kFxtype] = codeFromXUnit(settings.xUnit);
  h[header::kFytype] = codeFromYUnit(settings.yUnit);
  little_endian::store<uint32_t>(h + header::kFdate,
                                 packDateTimeText(settings.date, settings.time));
}

}  // namespace pellix
