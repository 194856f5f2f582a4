// tessaly check: the strict reading of a project folder, which `tessaly pack` also applies before
// it builds anything.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "authoring/ProjectCheck.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

// Reads the arguments of `tessaly check`, runs builder::CheckProject on one project folder and
// prints each finding to stderr, then one summary line when there was any finding. RunCheck
// collects --werror, --terminal-ui and each repeated --function into CheckOptions before
// ReportProjectCheck runs the check. Under --werror every finding is printed as an error but still
// counted by its own severity. The summary adds "nothing was built" only when the command name
// given is "pack".
constexpr char kUsage[] =
    "Usage: tessaly check PROJECT [--werror] [--function NAME[:COUNT] ...] [--terminal-ui]\n"
    "\n"
    "Reads the project folder PROJECT as the engine will, more strictly, and reports each mistake\n"
    "with its file, line and position; it packs nothing. `tessaly pack` makes the same checks and\n"
    "builds nothing while one of them is an error.\n"
    "Errors:\n"
    "  - a document that does not parse\n"
    "  - a file item whose source matches no file of its component's data folder\n"
    "  - a reference to a component, feature, install type, package, plug-in or language that\n"
    "    the project does not declare\n"
    "  - a condition that does not parse under the strict reading of the expression language\n"
    "    (an unclosed quote or parenthesis, a missing operand, an unknown function, a wrong\n"
    "    number of arguments), which the engine would read as something else or refuse at\n"
    "    install time\n"
    "  - a plug-in entry without its library or its configuration file\n"
    "Warnings (errors with --werror):\n"
    "  - an unknown element or attribute, an unknown value of an enumerated attribute, a boolean\n"
    "    that is not 1 or 0, a number that is none (with the nearest known name)\n"
    "  - a %NAME% that names no variable of the project or the engine\n"
    "  - a data file that no file item installs; a missing language file\n"
    "\n"
    "  --werror              treat warnings as errors\n"
    "  --function NAME[:N]   a function a plug-in of the project adds to the expression\n"
    "                        language, with N arguments (default 1; -1 any number, 0 none)\n"
    "  --terminal-ui         the build adds the terminal installer (as `tessaly pack --terminal-ui`)\n"
    "\n"
    "Exit status: 0 no errors, 1 errors (or warnings with --werror), 2 usage error.\n";

int Usage(const std::string& problem) { return ReportUsageError("check", problem, kUsage); }

}  // namespace

std::optional<std::string> ParseFunctionOption(const std::string& text,
                                               builder::CheckOptions& options) {
  // Without a colon, colon is npos, so the whole text is the name and the count stays 1; "Len:2"
  // gives ("Len", 2), while "Len:" fails because from_chars finds no digits.
  const size_t colon = text.find(':');
  const std::string name = text.substr(0, colon);
  int count = 1;
  if (colon != std::string::npos) {
    const std::string number = text.substr(colon + 1);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
    // The whole COUNT must be a number: "2x" is refused by the end check, and -2 by the lower
    // bound, since -1 already means any number of arguments.
    if (error != std::errc() || end != number.data() + number.size() || count < -1) {
      return "--function needs NAME[:COUNT] with a COUNT of -1 or more, not '" + text + "'";
    }
  }
  // The name is checked only after the count, so ":x" reports the COUNT message and ":3" reports
  // the missing NAME.
  if (name.empty()) return std::string("--function needs a NAME");
  options.pluginFunctions.emplace_back(name, count);
  return std::nullopt;
}

bool ReportProjectCheck(std::string_view command, const std::string& project,
                        const builder::CheckOptions& options, bool werror) {
  const std::vector<builder::Finding> findings = builder::CheckProject(project, options);
  size_t errors = 0, warnings = 0;
  for (const builder::Finding& finding : findings) {
    // A copy, so that --werror changes only how the finding is printed; the count below still
    // reads the original severity.
    builder::Finding shown = finding;
    if (werror) shown.severity = builder::Finding::Severity::kError;
    (finding.severity == builder::Finding::Severity::kError ? errors : warnings) += 1;
    std::fprintf(stderr, "%s\n", builder::FormatFinding(shown).c_str());
  }
  // With --werror, a run with warnings only still fails, although it printed them all as errors.
  const bool failed = errors > 0 || (werror && warnings > 0);
  // A clean project prints nothing at all, not even a zero summary.
  if (!findings.empty()) {
    std::fprintf(stderr, "tessaly %.*s: %zu error%s, %zu warning%s%s\n",
                 static_cast<int>(command.size()), command.data(), errors, errors == 1 ? "" : "s",
                 warnings, warnings == 1 ? "" : "s",
                 failed && command == "pack" ? "; nothing was built" : "");
  }
  return !failed;
}

int RunCheck(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  builder::CheckOptions options;
  bool werror = false;
  std::optional<std::string> project;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--werror") {
      werror = true;
    } else if (arg == "--terminal-ui") {
      options.terminalUi = true;
    } else if (arg == "--function") {
      // --function as the last argument has no value to take.
      if (i + 1 == args.size()) return Usage("--function needs NAME[:COUNT]");
      if (auto problem = ParseFunctionOption(args[++i], options)) return Usage(*problem);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (project) {
      return Usage("give one PROJECT folder");
    } else {
      project = arg;
    }
  }
  if (!project) return Usage("missing PROJECT folder");
  // Any error, or any warning under --werror, makes the exit status kExitFailure.
  return ReportProjectCheck("check", *project, options, werror) ? kExitOk : kExitFailure;
}

}  // namespace tessaly::tools
