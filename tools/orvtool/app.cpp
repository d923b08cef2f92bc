#include "app.h"

#include <CLI/CLI.hpp>

#include "commands/commands.h"
#include "error.h"

namespace orvtool {

int run(Context& context, int argc, const char* const* argv) {
  CLI::App app("orvtool: inspect, verify, convert and plot containers and SPC files", "orvtool");
  app.require_subcommand(1);
  // Paths start with a slash on Linux, and so may under Wine: no "/option" spelling. Set
  // before the commands are added, which take it over.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "orvtool 0.1.0");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "orvtool: " + std::string(e.what()) + "\nRun orvtool --help for the commands.\n";
  });
  // Subfile and spectrum numbers count from 0.
  const CLI::Validator number(
      [](std::string& text) {
        int value = -1;
        return CLI::detail::lexical_cast(text, value) && value >= 0 ? std::string()
                                                                     : text + " is not a subfile number (0 or more)";
      },
      "N");

  std::string path;
  std::string output;
  std::vector<std::string> inputs;
  DumpOptions dump;
  int subfile = -1;
  ChartOptions chart;

  CLI::App* info = app.add_subcommand("info", "What a container or an SPC file holds: header, layout, items, spectra");
  info->add_option("FILE", path, "A container or an SPC file")->required();

  CLI::App* dumpCommandLine = app.add_subcommand("dump", "The values of a header block and subfiles, or of SPC spectra");
  dumpCommandLine->add_option("FILE", dump.path, "A container or an SPC file")->required();
  auto* one = dumpCommandLine->add_option("--subfile", subfile, "Only this subfile or spectrum (from 0)")
                  ->check(number);
  auto* all = dumpCommandLine->add_flag("--all", dump.all, "The header and every subfile or spectrum");
  one->excludes(all);
  dumpCommandLine->add_flag("--json", dump.json, "JSON instead of text");

  CLI::App* verify = app.add_subcommand("verify", "Check every checksum, size and the table of a container (exit 1 on a fault)");
  verify->add_option("FILE", path, "A container")->required();

  CLI::App* import = app.add_subcommand("import", "SPC files into a new container, a subfile per spectrum");
  import->add_option("OUT", output, "The container to write")->required();
  import->add_option("FILES", inputs, "SPC files")->required();

  CLI::App* exportCsv = app.add_subcommand("export", "Spectra of a container or an SPC file as CSV");
  CLI::App* plot = app.add_subcommand("plot", "Spectra of a container or an SPC file as an SVG line plot");
  for (CLI::App* command : {exportCsv, plot}) {
    command->add_option("FILE", chart.path, "A container or an SPC file")->required();
    command->add_option("OUT", chart.output, command == plot ? "The SVG file to write" : "The CSV file to write")->required();
    command->add_option("--subfile", chart.subfiles, "Subfiles or spectra to take (from 0); default: all" +
                                                         std::string(command == plot ? " up to 8" : ""))
        ->check(number);
    command->add_option("--item", chart.item, "The container item to take (default: the first spectrum item)");
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, context.out, context.err);
    return status == 0 ? kSuccess : kFailure;
  }

  try {
    if (*info) return infoCommand(context, path);
    if (*dumpCommandLine) {
      if (*one) dump.subfile = subfile;
      return dumpCommand(context, dump);
    }
    if (*verify) return verifyCommand(context, path);
    if (*import) return importCommand(context, output, inputs);
    if (*exportCsv) return exportCommand(context, chart);
    if (*plot) return plotCommand(context, chart);
  } catch (const ToolError& e) {
    context.out.flush();
    context.err << "orvtool: " << e.what() << '\n';
    return kFailure;
  } catch (const std::bad_alloc&) {
    context.err << "orvtool: out of memory\n";
    return kFailure;
  } catch (const std::exception& e) {
    context.err << "orvtool: " << e.what() << '\n';
    return kFailure;
  }
  return kFailure;
}

}  // namespace orvtool
