#pragma once
// The tool's commands. Each writes its results to the context's output stream and returns
// the exit status; failures the user can act on are thrown as ToolError.
#include <optional>
#include <string>
#include <vector>

#include "context.h"

namespace orvtool {

int infoCommand(Context& context, const std::string& path);

struct DumpOptions {
  std::string path;
  std::optional<int> subfile;  // one subfile or spectrum
  bool all = false;            // every one
  bool json = false;
  std::string output = "-";  // the file written; "-": the output stream
};
int dumpCommand(Context& context, const DumpOptions& options);

int verifyCommand(Context& context, const std::string& path);

// Recovers a container left unclosed, from the journal beside it (exit 1 when it cannot).
int recoverCommand(Context& context, const std::string& path);

int importCommand(Context& context, const std::string& output,
                  const std::vector<std::string>& inputs);

struct ChartOptions {
  std::string path;
  std::string output;
  std::vector<int> subfiles;  // empty: the command's default
  std::string item;           // the container item to take; empty: the first spectrum item
};
int exportCommand(Context& context, const ChartOptions& options);
int plotCommand(Context& context, const ChartOptions& options);

}  // namespace orvtool
