/*
 * Turns a command line into a call of one command function, driven by the table kCommands. Each
 * entry pairs a function that declares options, bound to the fields of one shared Arguments, with
 * a function that runs on those fields after parsing. The entry point first refuses an unknown
 * command name, then declares all entries as CLI11 subcommands, parses, and runs the entry whose
 * subcommand was seen. The entries that write an output check it before their work starts. Parse
 * errors and exceptions from commands end as a message and a status, not as an exception to the
 * caller.
 */
#include "app.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string_view>

#include "commands/commands.h"
#include "error.h"
#include "files.h"
#include "output_target.h"

namespace orvtool {

namespace {

// What the command line is parsed into.
struct Arguments {
  // Shared by info, verify and recover; dump, export and plot keep their input path in their own
  // options. CLI11 writes through references to these fields, so the object has to outlive the
  // parse.
  std::string path;
  std::string output;
  std::vector<std::string> inputs;
  // Stays kChosen unless --tvalue is given, which leaves the choice to the import.
  TValueSource tValues = TValueSource::kChosen;
  DumpOptions dump;
  // A landing place for dump's --subfile. It is copied into the dump options only when the option
  // was given, so this -1 is never passed on.
  int subfile = -1;
  ChartOptions chart;
  PlotOptions plot;
  // Copied into the plot options only when --title was given, like the subfile number above.
  std::string plotTitle;
  bool everyItem = false;
  bool force = false;
  bool discardJournal = false;
};

// Subfile and spectrum numbers count from 0.
CLI::Validator subfileNumber() {
  // A CLI11 validator answers with an empty string to accept the text and with an error message to
  // refuse it.
  return CLI::Validator(
      [](std::string& text) {
        int value = -1;
        // Text that does not convert to an int fails the cast, and a converted -1 fails the range
        // test. The upper bound is not checked here, since the file has not been opened yet.
        return CLI::detail::lexical_cast(text, value) && value >= 0
                   ? std::string()
                   : text + " is not a subfile number (0 or more)";
      },
      "N");
}

// Belongs with checkOutput: the commands that declare this flag (dump, import, export, plot) pass
// it there before they run.
void declareForce(CLI::App& command, Arguments& arguments) {
  command.add_flag("--force", arguments.force,
                   "Write over a file that holds something else (never over an input)");
}

// An output that is an input, or that holds another kind of file, is refused before any work.
void checkOutput(const std::string& output, OutputKind kind, const std::vector<std::string>& inputs,
                 bool force) {
  // Standard output has no file to replace, so it skips the check, with or without --force.
  if (!isStandardOutput(output)) requireReplaceable(output, kind, inputs, force);
}

// export and plot take the same arguments; `kind` is the kind of file written.
void declareChart(CLI::App& command, Arguments& arguments, const std::string& kind,
                  const std::string& subfileDefault) {
  ChartOptions& chart = arguments.chart;
  command.add_option("FILE", chart.path, "A container or an SPC file")->required();
  command.add_option("OUT", chart.output, "The " + kind + " file to write (-: standard output)")
      ->required();
  // subfileDefault continues the help sentence: plot passes " up to 8", which reads "default: all
  // up to 8", and export adds nothing.
  command
      .add_option("--subfile", chart.subfiles,
                  "Subfiles or spectra to take (from 0); default: all" + subfileDefault)
      ->check(subfileNumber());
  command.add_option("--item", chart.item,
                     "The container item to take (default: the first spectrum item)");
  declareForce(command, arguments);
}

// What plot takes besides what it shares with export.
void declarePlot(CLI::App& command, Arguments& arguments) {
  PlotOptions& plot = arguments.plot;
  command.add_option("--title", arguments.plotTitle, "The plot's title (default: the file's name)");
  command.add_option("--x-range", plot.xRange, "The X axis from LOW to HIGH, as in 400,4000")
      ->type_name("LOW,HIGH");
  command
      .add_option("--y-range", plot.yRange,
                  "The Y axis from LOW to HIGH (default: that of the lines in the X range)")
      ->type_name("LOW,HIGH");
  command.add_option("--size", plot.size, "The image in pixels, each side 200 to 20000 (900x560)")
      ->type_name("WIDTHxHEIGHT");
  // Each flag assigns xReverse only when it is given, so with neither the field keeps its initial
  // value and the default by unit can still apply. The callbacks run during the parse, after this
  // function has returned; they refer to the plot options inside the caller's Arguments, which
  // still exist then.
  auto* reverse = command.add_flag_callback(
      "--x-reverse", [&plot] { plot.xReverse = true; },
      "X from high to low (the default for wavenumbers and ppm)");
  auto* forward = command.add_flag_callback(
      "--no-x-reverse", [&plot] { plot.xReverse = false; },
      "X from low to high (the default for other units)");
  // Exclusion works both ways in CLI11, so giving both flags is a parse error whatever their
  // order.
  reverse->excludes(forward);
}

// A command: its name and summary, the arguments it declares, and what runs it once they are
// parsed. The help lists the commands in this order.
struct Command {
  const char* name;
  const char* summary;
  // Plain function pointers, so the lambdas in the table cannot capture; what they share goes
  // through Arguments.
  void (*declare)(CLI::App& command, Arguments& arguments);
  // Returns the command's status. The parsed subcommand is passed in so that the function can ask
  // whether an option was given, which the field's value alone does not tell.
  int (*run)(Context& context, Arguments& arguments, const CLI::App& command);
};

// The one list of commands: the subcommands, the name check and the printed list are all made from
// it, so a new entry reaches all three.
const Command kCommands[] = {
    {"info", "What a container or an SPC file holds: header, layout, items, spectra",
     [](CLI::App& command, Arguments& arguments) {
       command.add_option("FILE", arguments.path, "A container or an SPC file")->required();
       command.add_flag("--all", arguments.everyItem,
                        "Every item of a container, repeated ones too, each on its own line");
     },
     [](Context& context, Arguments& arguments, const CLI::App&) {
       return infoCommand(context, arguments.path, arguments.everyItem);
     }},
    {"dump", "The values of a header block and subfiles, or of SPC spectra",
     [](CLI::App& command, Arguments& arguments) {
       command.add_option("FILE", arguments.dump.path, "A container or an SPC file")->required();
       command.add_option("OUT", arguments.dump.output,
                          "The file to write (default and -: standard output)");
       auto* one =
           command
               .add_option("--subfile", arguments.subfile, "Only this subfile or spectrum (from 0)")
               ->check(subfileNumber());
       auto* all = command.add_flag("--all", arguments.dump.all,
                                    "The header and every subfile or spectrum");
       one->excludes(all);
       command.add_flag("--json", arguments.dump.json, "JSON instead of text");
       declareForce(command, arguments);
     },
     [](Context& context, Arguments& arguments, const CLI::App& command) {
       // An option converts to true when it appeared on the command line. Without it dump.subfile
       // keeps its initial value instead of receiving -1.
       if (*command.get_option("--subfile")) arguments.dump.subfile = arguments.subfile;
       checkOutput(arguments.dump.output, OutputKind::kText, {arguments.dump.path},
                   arguments.force);
       return dumpCommand(context, arguments.dump);
     }},
    {"verify",
     "Check that a container was closed, and every checksum, size and the table (exit 1 on a "
     "fault)",
     [](CLI::App& command, Arguments& arguments) {
       command.add_option("FILE", arguments.path, "A container")->required();
     },
     [](Context& context, Arguments& arguments, const CLI::App&) {
       return verifyCommand(context, arguments.path);
     }},
    {"recover",
     "Recover a container left unclosed from the journal beside it (exit 1 when it cannot)",
     [](CLI::App& command, Arguments& arguments) {
       command.add_option("FILE", arguments.path, "A container")->required();
       command.add_flag("--discard-journal", arguments.discardJournal,
                        "Remove the journal beside it instead, dropping its changes (the "
                        "container stays as its last close left it)");
     },
     [](Context& context, Arguments& arguments, const CLI::App&) {
       return recoverCommand(context, arguments.path, arguments.discardJournal);
     }},
    {"import", "SPC files into a new container, a subfile per spectrum",
     [](CLI::App& command, Arguments& arguments) {
       command.add_option("OUT", arguments.output, "The container to write")->required();
       // Positionals fill in the order declared: "import out a.spc b.spc" gives out as the output
       // and the other two as inputs. At least one input is required.
       command.add_option("FILES", arguments.inputs, "SPC files")->required();
       command
           .add_option("--tvalue", arguments.tValues,
                       "tValues from the spectra's Z, the files' acquisition times (seconds "
                       "from the earliest) or the running index; default: the first that "
                       "differs, in that order")
           ->transform(CLI::CheckedTransformer(
               std::map<std::string, TValueSource>{{"z", TValueSource::kZ},
                                                   {"time", TValueSource::kTime},
                                                   {"index", TValueSource::kIndex}}));
       declareForce(command, arguments);
     },
     [](Context& context, Arguments& arguments, const CLI::App&) {
       // Every input is passed along, so the output is compared with all of them and not just the
       // first.
       checkOutput(arguments.output, OutputKind::kContainer, arguments.inputs, arguments.force);
       return importCommand(context, arguments.output, arguments.inputs, arguments.tValues);
     }},
    {"export", "Spectra of a container or an SPC file as CSV",
     [](CLI::App& command, Arguments& arguments) { declareChart(command, arguments, "CSV", ""); },
     [](Context& context, Arguments& arguments, const CLI::App&) {
       checkOutput(arguments.chart.output, OutputKind::kCsv, {arguments.chart.path},
                   arguments.force);
       return exportCommand(context, arguments.chart);
     }},
    {"plot", "Spectra of a container or an SPC file as an SVG line plot",
     [](CLI::App& command, Arguments& arguments) {
       declareChart(command, arguments, "SVG", " up to 8");
       declarePlot(command, arguments);
     },
     [](Context& context, Arguments& arguments, const CLI::App& command) {
       checkOutput(arguments.chart.output, OutputKind::kSvg, {arguments.chart.path},
                   arguments.force);
       if (*command.get_option("--title")) arguments.plot.title = arguments.plotTitle;
       return plotCommand(context, arguments.chart, arguments.plot);
     }},
};

// Settings of the whole command line, made before the commands are added, which take them over.
void configure(CLI::App& app) {
  // Exactly one command; a command line without one makes the parse throw.
  app.require_subcommand(1);
  // Paths start with a slash on Linux, and so may under Wine: no "/option" spelling.
  app.allow_windows_style_options(false);
  // The literals are joined at compile time, so ORVTOOL_VERSION must be a string literal.
  app.set_version_flag("--version", "orvtool " ORVTOOL_VERSION);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "orvtool: " + std::string(e.what()) + "\nRun orvtool --help for the commands.\n";
  });
}

// The first argument that is not an option names the command; none when there is none.
std::optional<std::string_view> commandName(int argc, const char* const* argv) {
  // Starts at 1 to pass over the program's name. For "--version info" this finds info, and for
  // "--help" alone it finds nothing, which leaves the answer to CLI11.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with('-')) return argument;
  }
  return std::nullopt;
}

bool knownCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return true;
  }
  return false;
}

void listCommands(std::ostream& out) {
  out << "The commands:\n";
  for (const Command& command : kCommands) {
    const std::string name = command.name;
    // Pads the name to 10 columns: "info" gets 6 spaces, "recover" 3. Names must stay shorter than
    // 10 characters, because the subtraction is unsigned.
    out << "  " << name << std::string(10 - name.size(), ' ') << command.summary << '\n';
  }
}

}  // namespace

int run(Context& context, int argc, const char* const* argv) {
  // CLI11 would take an unknown command for an argument it did not expect.
  if (const auto name = commandName(argc, argv); name && !knownCommand(*name)) {
    context.err << "orvtool: unknown command " << *name << '\n';
    listCommands(context.err);
    return kFailure;
  }
  CLI::App app("orvtool: inspect, verify, convert and plot containers and SPC files", "orvtool");
  configure(app);
  // Declared outside the try block and before the options that refer to it; it has to live until
  // the command has run.
  Arguments arguments;
  // Several commands bind the same fields, such as chart for export and plot. Only the options of
  // the command that is parsed write to them.
  for (const Command& command : kCommands) {
    command.declare(*app.add_subcommand(command.name, command.summary), arguments);
  }

  try {
    app.parse(argc, argv);
    for (const Command& command : kCommands) {
      const CLI::App& parsed = *app.get_subcommand(command.name);
      // A subcommand converts to true once it was parsed, and at most one was.
      if (parsed) return command.run(context, arguments, parsed);
    }
  } catch (const CLI::ParseError& e) {
    // Help and version requests arrive here as exceptions too: exit prints them to out and returns
    // 0. For real errors it prints the failure message to err and returns one of CLI11's own
    // codes, which are folded into kFailure.
    const int status = app.exit(e, context.out, context.err);
    return status == 0 ? kSuccess : kFailure;
  } catch (const ToolError& e) {
    // Pushes out what the command had already written, so that it comes before the message when
    // both streams go to the same place.
    context.out.flush();
    context.err << "orvtool: " << e.what() << '\n';
    return kFailure;
  } catch (const std::bad_alloc&) {
    // Has to precede the std::exception handler, which would also catch it. The fixed text needs
    // no string to be built while memory is short.
    context.err << "orvtool: out of memory\n";
    return kFailure;
  } catch (const std::exception& e) {
    context.err << "orvtool: " << e.what() << '\n';
    return kFailure;
  }
  // Reached only if no subcommand counts as parsed, which require_subcommand already turns into a
  // parse error.
  return kFailure;
}

}  // namespace orvtool
