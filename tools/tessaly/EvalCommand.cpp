// tessaly eval: evaluates an expression as the setup program evaluates a condition on this machine.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "authoring/ExpressionCheck.h"
#include "database/Selection.h"
#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "engine/StartupSettings.h"
#include "expr/EngineEvalEnvironment.h"
#include "expr/Evaluator.h"
#include "packages/Encryption.h"
#include "platform/Codepage.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

constexpr char kUsage[] =
    "Usage: tessaly eval [--db FILE] [--var NAME=VALUE ...] [--] EXPRESSION\n"
    "\n"
    "Evaluates EXPRESSION as the setup program evaluates a condition on this machine and\n"
    "prints the result text exactly, followed by a line break. A condition holds when the\n"
    "result is \"1\". Give the expression as one argument, in single quotes for the shell.\n"
    "\n"
    "  --db FILE         read a project database first: a stored \"main.pdb\" or its XML\n"
    "                    text. Its variables count, and its features and install types are\n"
    "                    selected as at the start of a run (the default install type, or\n"
    "                    every feature)\n"
    "  --var NAME=VALUE  set a variable (repeatable); set after the built-in variables, so it may\n"
    "                    replace one, and before the selection\n"
    "\n"
    "Variables, in the order they are set: the database's; the machine's built-in ones (Windows,\n"
    "System, ProgramFiles, ..., which replace database variables of the same name); the engine's\n"
    "(SourcePath is the database's folder, else the current one; SilentMode 0); the\n"
    "environment's, for names not taken; then each --var.\n"
    "Functions act on the machine folder ($WINEPREFIX, else $XDG_DATA_HOME/tessaly/machine):\n"
    "FileExists, RegParam and the others read it, RenameFile moves files in it (no uninstall log\n"
    "is kept here), and AskUser shows a message box on the terminal (without a terminal it takes\n"
    "its answer from TESSALY_MSGBOX_ANSWERS, else the default button).\n"
    "\n"
    "Exit status: 0 the result was printed, 1 the expression has an error (its message with the\n"
    "position goes to standard error) or the database or machine cannot be read, 2 usage.\n";

// A usage problem prints the whole usage text after it and yields exit status 2.
int Usage(const std::string& problem) { return ReportUsageError("eval", problem, kUsage); }

int Failure(const std::string& message) { return ReportFailure("eval", message); }

struct Options {
  std::optional<std::string> database;  // host path
  // The pairs are kept in command-line order and later set in that order. A later --var for the
  // same name is therefore set after an earlier one.
  std::vector<std::pair<std::string, std::string>> variables;
  std::optional<std::string> expression;
};

// This is separate from WantsHelp because RunEval must stop looking for help at "--".
bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

// The options, or the usage problem. Options are words beginning with "--" (and the help
// switches) before a "--"; anything else is the expression, so "-1 + x" needs no "--".
std::variant<Options, std::string> ParseArguments(Arguments args) {
  Options options;
  // Once this is set, every later word is taken as the expression, including another "--" or
  // "--db".
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    const bool isOption = !optionsEnded && arg.starts_with("--");
    // Both "--db FILE" and "--db=FILE" are accepted; substr(5) drops "--db=", so "--db=main.pdb"
    // gives "main.pdb".
    if (isOption && (arg == "--db" || arg.starts_with("--db="))) {
      // A second --db is refused rather than replacing the first one.
      if (options.database) return std::string("give --db once");
      if (arg == "--db") {
        if (i + 1 == args.size()) return std::string("--db needs a FILE");
        options.database = args[++i];
      } else {
        options.database = arg.substr(5);
      }
      // "--db=" or an empty following argument leaves an empty path, which is refused here.
      if (options.database->empty()) return std::string("--db needs a FILE");
    } else if (isOption && (arg == "--var" || arg.starts_with("--var="))) {
      std::string assignment;
      if (arg == "--var") {
        if (i + 1 == args.size()) return std::string("--var needs NAME=VALUE");
        assignment = args[++i];
      } else {
        // substr(6) drops "--var=".
        assignment = arg.substr(6);
      }
      const size_t equals = assignment.find('=');
      // The split is at the first '=', so "A=b=c" sets A to "b=c". A missing '=' or an empty name
      // such as "=x" is refused, but an empty value such as "A=" is allowed.
      if (equals == std::string::npos || equals == 0) {
        return "--var needs NAME=VALUE, not '" + assignment + "'";
      }
      options.variables.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
    } else if (isOption) {
      // This catches any other "--" word before the end of options. A single dash does not start
      // an option, so "-1" falls through to the expression.
      return "unknown option '" + arg + "'";
    } else if (options.expression) {
      return std::string("give the expression as one argument (quote it)");
    } else {
      options.expression = arg;
    }
  }
  if (!options.expression) return std::string("missing EXPRESSION");
  return options;
}

// Merges the project database at the host path into `database`; the reason when it cannot.
std::optional<std::string> LoadDatabase(TxoMainDatabase& database, const std::string& path) {
  // Plain XML is used as read. Anything else is decrypted, and it is rejected without parsing
  // unless the decrypted text looks like XML.
  std::optional<std::string> content = ReadHostFile(path);
  if (!content) return "cannot read '" + path + "'";
  if (!LooksLikeXml(*content)) {
    *content = DecryptProjectDatabase(*content);
    if (!LooksLikeXml(*content)) return "'" + path + "' is no project database";
  }
  TXMLTag document;
  try {
    document.Parse(*content);
    // Parse errors become the returned reason, prefixed with the path; the database is merged only
    // after a complete parse.
    database.Merge(document);
  } catch (const TXMLParserError& error) {
    return "'" + path + "': " + error.what();
  }
  return std::nullopt;
}

// The messages of the engine hold CR LF; a terminal wants LF.
std::string ForTerminal(std::string_view ansi) {
  std::string text = host::AnsiToUtf8(ansi);
  // Each match loses only its CR, so "a\r\nb" becomes "a\nb". A lone CR stays.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

int Evaluate(const Options& options) {
  // Cleanup is declared only after a successful open, so a failed open closes nothing. From then
  // on, every return flushes the INI files and closes the machine, ignoring the close's status.
  if (host::Status opened = host::OpenDefaultMachine(); !opened) return Failure(opened.message());
  ApplyEngineStartupSettings();
  struct Cleanup {
    ~Cleanup() {
      IniFlushAll();
      (void)host::CloseMachine();
    }
  } cleanup;
  // The engine's evaluator over a project database of its own, as the database's condition hook.
  const TXMLObjectPtr<TxoMainDatabase> project = TXMLObject::Create<TxoMainDatabase>(nullptr);
  EngineEvalEnvironment environment(project);
  TxoEvaluator evaluator(environment);
  const TConditionEvaluator conditions = [&evaluator](const std::string& condition) {
    return evaluator.EvalCondition(condition);
  };
  // This is declared after the evaluator, so it is destroyed first and the hook never outlives the
  // evaluator that its lambda refers to.
  const ScopedConditionEvaluator installed(conditions);

  TxoMainDatabase& database = *project;
  std::string source;  // a path in the folder that SourcePath names
  if (options.database) {
    if (const auto problem = LoadDatabase(database, *options.database)) return Failure(*problem);
    // A relative --db path is resolved against the current host directory before it becomes a
    // Windows path.
    source = host::WindowsPathFromHost(std::filesystem::absolute(*options.database).string());
  } else {
    source = host::CurrentDirectory();
    // The trailing backslash makes the current folder, like the database file's path, name a place
    // inside the folder. For example, "C:\work" becomes "C:\work\".
    if (!source.ends_with('\\')) source += '\\';
  }

  std::string result;
  try {
    // Built-in variables are set after the merge, so they replace database variables of the same
    // name. Engine variables come next, and the --var pairs follow so they can replace both.
    InitBuiltInVars(database);
    InitEngineVars(database, source, {}, OSVersion());
    for (const auto& [name, value] : options.variables) {
      // Arguments arrive as UTF-8, but the engine works on ANSI text, so names, values and the
      // expression are converted.
      SetVar(&database, host::Utf8ToAnsi(name), host::Utf8ToAnsi(value));
    }
    // The selection runs after every variable is set, so any condition it evaluates sees the --var
    // values.
    SelectInitialInstallType(database);
    result = evaluator.EvalExpression(host::Utf8ToAnsi(*options.expression));
  } catch (const TrkEvaluatorError& error) {
    // The engine's parser stops where it noticed the problem, which may lie past the text's end,
    // and names nothing: the strict reading says what is wrong and where.
    const std::string text = host::Utf8ToAnsi(*options.expression);
    // The strict check is run only after the engine has failed. It supplies a message and a
    // position that the engine's error lacks.
    const auto problem = builder::CheckExpression(text, evaluator);
    size_t position = error.Position();
    // Take "1 +", of size 3: if the engine reports 7, which is past max(3,1), the strict check's
    // position is used, or 3 if it found nothing. An empty expression gets 1 as its limit.
    if (position > std::max<size_t>(text.size(), 1)) {
      position = problem ? problem->position : std::max<size_t>(text.size(), 1);
    }
    std::string message = ForTerminal(error.Reason()) + "\nPosition " + std::to_string(position) + ".";
    if (problem) {
      message += "\ntessaly eval: " + ForTerminal(problem->message) + " (position " +
                 std::to_string(problem->position) + ")";
    }
    return Failure(message);
  } catch (const std::runtime_error& error) {
    // Syntax, conversion, arithmetic and expansion errors, with the position where there is one.
    return Failure(ForTerminal(error.what()));
  }
  // The result goes back to UTF-8 with exactly one line break. Both the write and the flush must
  // succeed for exit status 0.
  const std::string output = host::AnsiToUtf8(result) + "\n";
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
      std::fflush(stdout) != 0) {
    return Failure("cannot write to standard output");
  }
  return kExitOk;
}

}  // namespace

int RunEval(Arguments args) {
  // Help is looked for only before "--", so "tessaly eval -- -h" evaluates "-h". The scan runs
  // before parsing, so a help switch wins over any usage problem elsewhere in the arguments.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (IsHelp(arg)) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
  }
  auto parsed = ParseArguments(args);
  // The variant holds a string only for a usage problem; otherwise it holds the parsed Options.
  if (const auto* problem = std::get_if<std::string>(&parsed)) return Usage(*problem);
  return Evaluate(std::get<Options>(parsed));
}

}  // namespace tessaly::tools
