// tessaly xml: shows an installer author what the engine makes of an XML document.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/ProjectCheck.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "install/Actions.h"
#include "platform/Codepage.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

// Printed for `--help`, and attached to every usage error through Usage.
constexpr char kUsage[] =
    "Usage: tessaly xml fmt FILE\n"
    "       tessaly xml check FILE --as project|package|silent|actions\n"
    "\n"
    "fmt    reads FILE as the engine does and writes it to standard output in the engine's layout:\n"
    "       one element per line, TAB indentation, CR LF line ends, runs of blanks in text\n"
    "       collapsed, attribute values re-quoted and re-encoded. A syntax error prints the\n"
    "       engine's message with its line and position.\n"
    "check  loads FILE into the engine's object model and writes back what the engine keeps of\n"
    "       it: unknown attributes and elements disappear, values at their defaults are left out,\n"
    "       attributes come in the engine's order. What it drops is reported on standard error\n"
    "       with its line and position: unknown elements, attributes and values (as warnings,\n"
    "       with the nearest known name) and conditions that do not parse strictly (as errors).\n"
    "         project  a project database (plain \"main.pdb\") or a saved \"MainDB\": merged into an\n"
    "                  empty database, written under the root \"xo2project\"\n"
    "         package  a package database (plain \"db.pdb\"): merged into an empty package, written\n"
    "                  under the document's own root\n"
    "         silent   silent settings (\".sss\"); the root must be \"silentsettings\"\n"
    "         actions  an install action log (\"InstallActions\"); the root must be\n"
    "                  \"installactions\"; elements other than file, reg, ini, shortcut, folder,\n"
    "                  regkey and envvar are left out, as the engine leaves them out on resume\n"
    "\n"
    "Enciphered databases are read as text only after 'tessaly pdb decrypt'.\n"
    "Exit status: 0 done, 1 the document is unreadable, malformed or of another kind, 2 usage.\n";

// Standard output as the writer's sink: a document of any size is written in pieces.
class StandardOutput : public TXMLSink {
 public:
  // Each piece the writer produces goes straight to standard output. A `false` result from
  // WriteStandardOutput makes WriteXML fail, which the callers report.
  bool Write(std::string_view text) override { return WriteStandardOutput(text); }
};

// Usage errors of this command share one prefix and the usage text.
int Usage(const std::string& problem) { return ReportUsageError("xml", problem, kUsage); }

int Failure(const std::string& message) { return ReportFailure("xml", message); }

// Reads and parses FILE as the engine does; prints the reason and answers false when it cannot.
bool ParseDocument(const std::string& path, TXMLTag& document) {
  // This copy of the text is only parsed. ReportSchema reads the file again for its findings.
  const std::optional<std::string> text = ReadHostFile(path);
  if (!text) {
    Failure("cannot read '" + path + "'");
    return false;
  }
  // The engine keeps blanks inside attribute values for its whole run.
  KeepValueSpaces = true;
  // A syntax error throws TXMLParserError. Its message is printed as the parser gives it, after
  // the path.
  try {
    document.Parse(*text);
  } catch (const TXMLParserError& error) {
    Failure("'" + path + "': " + error.what());
    return false;
  }
  // A parse that finds no element leaves the root name empty. A non-empty text gets the hint about
  // enciphered databases; an empty file gets only the first part of the message.
  if (document.Name().empty()) {
    Failure("'" + path + "' holds no element" +
            (text->empty() ? std::string() : " (an enciphered database? 'tessaly pdb decrypt' gives its text)"));
    return false;
  }
  return true;
}

// `fmt` writes the parsed tag tree itself. `check` instead writes an object loaded from the tree.
int RunFormat(const std::string& path) {
  TXMLTag document;
  if (!ParseDocument(path, document)) return kExitFailure;
  StandardOutput out;
  if (!document.WriteXML(out)) return Failure("cannot write to standard output");
  return kExitOk;
}

// Loads the document into `object` (merged, or assigned when `assign`) and writes it back under
// `rootName`.
int LoadAndWrite(const std::string& path, const TXMLTag& document, TXMLObject& object, bool assign,
                 std::string_view rootName) {
  // Silent settings and action logs are assigned; databases are merged into a freshly constructed
  // object. Either call may throw TXMLParserError, which gives exit status 1 before anything is
  // written.
  try {
    if (assign) {
      object.Assign(document);
    } else {
      object.Merge(document);
    }
  } catch (const TXMLParserError& error) {
    return Failure("'" + path + "': " + error.what());
  }
  StandardOutput out;
  // `rootName` sets the root written: fixed names for project, silent and actions, and the
  // document's own root for a package.
  if (!object.WriteXML(out, rootName)) return Failure("cannot write to standard output");
  return kExitOk;
}

// Reports on stderr what the engine would drop or misread in the document.
void ReportSchema(const std::string& path, const TXMLTag& document, const TClassInfo& rootClass) {
  // The text is read a second time so that findings can point into the original file. If this read
  // fails, an empty text is checked instead of the run stopping.
  const std::optional<std::string> text = ReadHostFile(path);
  std::vector<builder::Finding> findings;
  builder::CheckDocumentSchema(path, text.value_or(""), document, rootClass, {}, findings);
  for (const builder::Finding& finding : findings) {
    std::fprintf(stderr, "%s\n", builder::FormatFinding(finding).c_str());
  }
}

// Findings are printed before loading, and only for project, package and silent. An action log
// gets no schema report. RunXml has already checked the kind, so whatever falls past the three
// named kinds is "actions".
int RunCheck(const std::string& path, const std::string& kind) {
  TXMLTag document;
  if (!ParseDocument(path, document)) return kExitFailure;
  if (kind == "project") ReportSchema(path, document, TxoMainDatabase::StaticClass());
  if (kind == "package") ReportSchema(path, document, TxoPackage::StaticClass());
  if (kind == "silent") ReportSchema(path, document, TxoSilentSettings::StaticClass());
  if (kind == "project") {
    // main.pdb is merged whatever its root is called; only a saved state is looked for by name.
    if (!host::AnsiSameText(document.Name(), kProjectRootName)) {
      // This note goes to standard error and the run goes on; the output is still written under
      // `kProjectRootName`.
      std::fprintf(stderr,
                   "tessaly xml: note: the root is \"%s\"; a project database is read whatever its "
                   "root, a saved state only under \"%s\"\n",
                   document.Name().c_str(), std::string(kProjectRootName).c_str());
    }
    TxoMainDatabase database;
    return LoadAndWrite(path, document, database, false, kProjectRootName);
  }
  if (kind == "package") {
    TxoPackage package;
    // A package is merged under any root, so its output keeps the document's own root.
    return LoadAndWrite(path, document, package, false, document.Name());
  }
  if (kind == "silent") {
    // Unlike a project, silent settings with another root are refused before anything is loaded.
    if (!host::AnsiSameText(document.Name(), kSilentSettingsRootName)) {
      return Failure("'" + path + "' has the root \"" + document.Name() +
                     "\"; silent settings need \"" + std::string(kSilentSettingsRootName) +
                     "\" (the engine would ignore this file)");
    }
    TxoSilentSettings settings;
    return LoadAndWrite(path, document, settings, true, kSilentSettingsRootName);
  }
  // For action logs, the root is likewise checked before loading.
  if (!host::AnsiSameText(document.Name(), kInstallActionsRootName)) {
    return Failure("'" + path + "' has the root \"" + document.Name() +
                   "\"; an install action log needs \"" + std::string(kInstallActionsRootName) +
                   "\"");
  }
  TInstallActions actions(nullptr);
  return LoadAndWrite(path, document, actions, true, kInstallActionsRootName);
}

}  // namespace

// `args[0]` must be the action. The FILE and `--as` that follow may come in either order.
int RunXml(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (args.empty()) return Usage("missing 'fmt' or 'check'");
  const std::string& action = args[0];
  if (action != "fmt" && action != "check") {
    return Usage("unknown action '" + action + "' (expected 'fmt' or 'check')");
  }

  std::optional<std::string> file, kind;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Both "--as KIND" and "--as=KIND" are accepted; `substr(5)` drops the five characters of
    // "--as=". "--as=" with nothing after it gives an empty kind, which the kind check below
    // rejects.
    if (arg == "--as" || arg.starts_with("--as=")) {
      if (action != "check") return Usage("--as belongs to 'check'");
      if (kind) return Usage("give --as once");
      if (arg == "--as") {
        // `i + 1 == args.size()` means `--as` was the last argument, with no kind after it.
        if (i + 1 == args.size()) return Usage("--as needs a kind");
        kind = args[++i];
      } else {
        kind = arg.substr(5);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (file) {
      return Usage("give one FILE");
    } else {
      file = arg;
    }
  }
  if (!file) return Usage("missing FILE");
  // `fmt` never has a kind, because the loop already refused `--as` for it.
  if (action == "fmt") return RunFormat(*file);

  if (!kind) return Usage("missing --as project|package|silent|actions");
  if (*kind != "project" && *kind != "package" && *kind != "silent" && *kind != "actions") {
    return Usage("unknown kind '" + *kind + "' (expected project, package, silent or actions)");
  }
  return RunCheck(*file, *kind);
}

}  // namespace tessaly::tools
