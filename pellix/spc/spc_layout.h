#pragma once

#include <cstddef>
#include <cstdint>

// The SPC file layout as pellix reads and writes it (docs/spc-format.md): field offsets of
// the main header, the old 256-byte header, the subheader and the log header; the flags
// that pellix interprets; the layout codes; the packed date. All numbers little-endian.
namespace pellix::spc {

inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kOldHeaderSize = 256;
inline constexpr size_t kSubheaderSize = 32;
inline constexpr size_t kLogHeaderSize = 64;

// A text field of the main header: its offset and its width in bytes (NUL included).
struct TextField {
  size_t offset;
  size_t width;
};

// Main header (512 bytes at offset 0).
namespace header {
inline constexpr size_t kFtflgs = 0;  // byte: flags below
inline constexpr size_t kFversn = 1;  // byte: kVersionNew or kVersionOld
inline constexpr size_t kFexper = 2;  // byte: experiment type
inline constexpr size_t kFexp = 3;    // signed byte: Y exponent, kFloatExponent for floats
inline constexpr size_t kFnpts =
    4;  // int32: points per spectrum (layout 103: directory offset or 0)
inline constexpr size_t kFfirst = 8;    // double: first X
inline constexpr size_t kFlast = 16;    // double: last X
inline constexpr size_t kFnsub = 24;    // int32: number of spectra when kTmulti is set
inline constexpr size_t kFxtype = 28;   // byte: X unit code
inline constexpr size_t kFytype = 29;   // byte: Y unit code
inline constexpr size_t kFztype = 30;   // byte: Z unit code
inline constexpr size_t kFpost = 31;    // byte: posting disposition
inline constexpr size_t kFdate = 32;    // uint32: packed date and time
inline constexpr size_t kFpeakpt = 54;  // uint16: peak point
inline constexpr size_t kFspare = 56;   // 32 bytes
inline constexpr size_t kFspareSize = 32;
inline constexpr size_t kFlogoff = 248;   // int32: file offset of the log block, 0 for none
inline constexpr size_t kFmods = 252;     // uint32
inline constexpr size_t kFprocs = 256;    // byte
inline constexpr size_t kFlevel = 257;    // byte
inline constexpr size_t kFsampin = 258;   // uint16
inline constexpr size_t kFfactor = 260;   // float
inline constexpr size_t kFzinc = 312;     // float
inline constexpr size_t kFwplanes = 316;  // int32
inline constexpr size_t kFwinc = 320;     // float
inline constexpr size_t kFwtype = 324;    // byte
inline constexpr TextField kFres{36, 9};
inline constexpr TextField kFsource{45, 9};  // the Instrument property
inline constexpr TextField kFcmnt{88, 130};  // the Comments property
inline constexpr TextField kFcatxt{218, 30};
inline constexpr TextField kFmethod{264, 48};  // the Method property
inline constexpr TextField kFreserv{325, 187};
}  // namespace header

// Old header (256 bytes at offset 0, recognised by kVersionOld at offset 1); its last 32
// bytes are the subheader of the first spectrum and the data begin at offset 256.
namespace old_header {
inline constexpr size_t kFlags = 0;     // byte: as ftflgs
inline constexpr size_t kExponent = 2;  // int16 whose low byte is the Y exponent
inline constexpr size_t kPoints = 4;    // float: number of points
inline constexpr size_t kFirst = 8;     // float
inline constexpr size_t kLast = 12;     // float
inline constexpr size_t kXType = 16;    // byte
inline constexpr size_t kYType = 17;    // byte
inline constexpr size_t kYear = 18;     // uint16: low 12 bits the year (the top 4 are not a date)
inline constexpr size_t kMonth = 20;    // byte
inline constexpr size_t kDay = 21;      // byte
inline constexpr size_t kHour = 22;     // byte
inline constexpr size_t kMinute = 23;   // byte
inline constexpr TextField kResolution{24, 8};
inline constexpr size_t kPeakPoint = 32;  // uint16
inline constexpr TextField kComment{64, 130};
inline constexpr TextField kLabels{194, 30};
inline constexpr size_t kFirstSubheader = 224;
}  // namespace old_header

// Subheader (32 bytes, one per spectrum).
namespace subheader {
inline constexpr size_t kSubflgs = 0;     // byte
inline constexpr size_t kSubexp = 1;      // signed byte: the spectrum's Y exponent in a multifile
inline constexpr size_t kSubindx = 2;     // uint16
inline constexpr size_t kSubtime = 4;     // float: Z value
inline constexpr size_t kSubnext = 8;     // float
inline constexpr size_t kSubnois = 12;    // float
inline constexpr size_t kSubnpts = 16;    // int32: points of this spectrum in layout 103
inline constexpr size_t kSubscan = 20;    // int32
inline constexpr size_t kSubwlevel = 24;  // float
inline constexpr size_t kSubresv = 28;    // 4 bytes
}  // namespace subheader

// Log header (64 bytes at flogoff).
namespace log_header {
inline constexpr size_t kLogsizd =
    0;  // int32: block size in the file: 64 + data + (disk area) + text
inline constexpr size_t kLogsizm = 4;   // int32: logsizd rounded up to a multiple of kLogSizeUnit
inline constexpr size_t kLogtxto = 8;   // int32: offset of the text from the block's start
inline constexpr size_t kLogbins = 12;  // int32: data bytes, directly after the log header
inline constexpr size_t kLogdsks = 16;  // int32: bytes of the disk area between data and text
inline constexpr size_t kLogspar = 20;  // 44 bytes
inline constexpr size_t kLogsparSize = 44;
}  // namespace log_header
inline constexpr int64_t kLogSizeUnit = 4096;

// fversn values.
inline constexpr uint8_t kVersionNew = 0x4B;
inline constexpr uint8_t kVersionOld = 0x4D;
inline constexpr uint8_t kVersionBigEndian = 0x4C;  // the big-endian form, which is not read

// ftflgs bits that pellix interprets; the others are held unchanged.
inline constexpr uint8_t kTsprec = 0x01;  // integer Y values are 16-bit
inline constexpr uint8_t kTmulti = 0x04;  // fnsub spectra, each with its own exponent
inline constexpr uint8_t kTrandm = 0x10;  // set for new multi-spectrum content
inline constexpr uint8_t kTxyxys = 0x40;  // with kTxvals: an X array per spectrum
inline constexpr uint8_t kTxvals = 0x80;  // X values are stored

// An exponent of 0x80 (-128) marks float Y values.
inline constexpr int kFloatExponent = -128;

// Layout codes.
inline constexpr int32_t kLayoutEvenX = 101;    // Y values only, X from ffirst and flast
inline constexpr int32_t kLayoutCommonX = 102;  // one X array for all spectra
inline constexpr int32_t kLayoutXPerSpectrum = 103;

inline constexpr int32_t layoutFromFlags(uint8_t ftflgs) {
  if ((ftflgs & kTxvals) == 0) return kLayoutEvenX;
  return (ftflgs & kTxyxys) == 0 ? kLayoutCommonX : kLayoutXPerSpectrum;
}

// Packed date and time (fdate): bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31
// year. Packing is done in 32-bit arithmetic, so a part wider than its field spills into
// the next one (and the year's top bits fall away).
struct DateTime {
  uint32_t year, month, day, hour, minute;
};

inline constexpr uint32_t packDate(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                   uint32_t minute) {
  return (((year * 16u + month) * 32u + day) * 32u + hour) * 64u + minute;
}

inline constexpr DateTime unpackDate(uint32_t packed) {
  return {packed >> 20, (packed >> 16) & 0x0Fu, (packed >> 11) & 0x1Fu, (packed >> 6) & 0x1Fu,
          packed & 0x3Fu};
}

}  // namespace pellix::spc
