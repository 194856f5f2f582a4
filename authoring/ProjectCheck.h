// The strict reading of a project folder for its author: what `tessaly check` reports and what
// `tessaly pack` refuses to build on.
//
// The engine reads a project leniently: unknown elements and attributes are ignored, unknown values
// of enumerated attributes read as the first value, conditions are read by a forgiving parser, and
// a file item without its file installs nothing. This reading walks the same documents by the schema
// the engine binds (the published properties of the database classes) and reports, each with its
// file, line and position:
//   errors    documents that do not parse; file items whose sources are missing from the
//             component's data folder; references to components, features, install types,
//             packages, plug-ins and languages that name nothing; conditions that do not parse
//             under the strict reading of the expression grammar (ExpressionCheck.h), functions
//             unknown to the engine included; files named for plug-ins that are missing
//   warnings  unknown elements, attributes and values of enumerated, boolean and numeric
//             attributes (with the nearest known name), references to variables that no one
//             defines, data files that no file item installs
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tessaly {
class TClassInfo;
class TXMLTag;
}  // namespace tessaly

namespace tessaly::builder {

struct Finding {
  enum class Severity { kWarning, kError };
  Severity severity = Severity::kError;
  std::string file;  // a host path
  int line = 0;      // 1-based; 0 when the finding concerns the file (or folder) as a whole
  int column = 0;    // 1-based
  std::string message;
};

// "FILE:LINE:COLUMN: error: MESSAGE" (the place shortened when it is not known).
std::string FormatFinding(const Finding& finding);

struct CheckOptions {
  // Functions the project's plug-ins add to the expression language: name and argument count
  // (-1 any number, 0 written without parentheses).
  std::vector<std::pair<std::string, int>> pluginFunctions;
  // The builder adds the terminal installer's library to an entry "TerminalUI".
  bool terminalUi = false;
};

// Every finding of the project in `folder` (a host path), in document order per file.
std::vector<Finding> CheckProject(const std::string& folder, const CheckOptions& options = {});

// The schema findings of one document: unknown elements, attributes and values, and conditions
// that do not parse. `text` is the document's text (for the places of attributes), `root` its
// parsed tree, `rootClass` the class the engine loads it into.
void CheckDocumentSchema(const std::string& file, const std::string& text, const TXMLTag& root,
                         const TClassInfo& rootClass, const CheckOptions& options,
                         std::vector<Finding>& findings);

}  // namespace tessaly::builder
