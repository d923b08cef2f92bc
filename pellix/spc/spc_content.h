#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spc/spc_layout.h"
#include "spc/y_values.h"

// The in-memory SPC file that one component object holds: what reading fills, what the
// access members read and change, and what writing and export put out.
namespace pellix::spc {

using HeaderImage = std::array<uint8_t, kHeaderSize>;
using SubheaderImage = std::array<uint8_t, kSubheaderSize>;
using LogHeaderImage = std::array<uint8_t, kLogHeaderSize>;

struct Spectrum {
  SubheaderImage subheader{};
  // X values. No member changes X after a spectrum is made, so spectra of one X array
  // (layouts 101 and 102) share it. Never null; as long as `y`.
  std::shared_ptr<const std::vector<double>> x;
  YValues y;

  size_t points() const { return y.size(); }
};

struct Content {
  // The main header, always in the new 512-byte form (an old file's header is converted).
  HeaderImage header{};
  // Every spectrum has at least one point.
  std::vector<Spectrum> spectra;
  // The log block: its header describes exactly the bytes held below (logbins data bytes,
  // the text directly after them: logtxto = 64 + logbins, logsizd = logtxto + text bytes).
  LogHeaderImage logHeader{};
  std::vector<uint8_t> logBytes;
  std::string logText;     // the text's bytes as the block holds them (may end in a NUL)
  bool multifile = false;  // each spectrum has its own exponent (subexp)
  bool hasLog = false;     // a log block was read, or is to be written
  bool oldFormat = false;  // read from a file with the old 256-byte header
  int32_t layout = kLayoutEvenX;

  // Discards the spectra and the log (header image and flags stay).
  void clearSpectraAndLog() {
    spectra.clear();
    clearLog();
  }
  void clearLog() {
    logHeader.fill(0);
    logBytes.clear();
    logText.clear();
    hasLog = false;
  }
};

}  // namespace pellix::spc
