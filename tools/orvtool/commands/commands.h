#pragma once
// The tool's commands. Each writes its results to the context's output stream and returns
// the exit status; failures the user can act on are thrown as ToolError.
#include <optional>
#include <string>
#include <vector>

#include "context.h"
#include "spc/series_tvalues.h"

namespace orvtool {

// Repeated items of a container's directories are shown on one line unless `everyItem`.
int infoCommand(Context& context, const std::string& path, bool everyItem);

struct DumpOptions {
  std::string path;
  std::optional<int> subfile;  // one subfile or spectrum
  bool all = false;            // every one
  bool json = false;
  std::string output = "-";  // the file written; "-": the output stream
};
int dumpCommand(Context& context, const DumpOptions& options);

int verifyCommand(Context& context, const std::string& path);

// Recovers a container left unclosed, from the journal beside it (exit 1 when it cannot, or
// when the journal is not the container's); with `discardJournal`, removes the journal instead,
// its changes dropped.
int recoverCommand(Context& context, const std::string& path, bool discardJournal = false);

// `tValues`: where the subfiles' tValues come from (kChosen: the first of Z, acquisition
// time and running index that tells the spectra apart).
int importCommand(Context& context, const std::string& output,
                  const std::vector<std::string>& inputs,
                  TValueSource tValues = TValueSource::kChosen);

struct ChartOptions {
  std::string path;
  std::string output;
  std::vector<int> subfiles;  // empty: the command's default
  std::string item;           // the container item to take; empty: the first spectrum item
};
int exportCommand(Context& context, const ChartOptions& options);
// What only plot takes, as given on the command line (parsed and checked by the command).
struct PlotOptions {
  std::optional<std::string> title;  // none: the file's name
  std::string xRange;                // "LOW,HIGH"; empty: the values'
  std::string yRange;
  std::string size;              // "WIDTHxHEIGHT" in pixels; empty: the default
  std::optional<bool> xReverse;  // none: high to low for wavenumbers and ppm
};
int plotCommand(Context& context, const ChartOptions& options, const PlotOptions& plot);

}  // namespace orvtool
