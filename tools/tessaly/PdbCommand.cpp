// tessaly pdb: enciphers and deciphers project and package databases ("main.pdb", "db.pdb").
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "packages/Encryption.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

// Parses an action, one FILE and the -o/--force options, reads the whole input, runs it through
// the database cipher in the chosen direction, and writes the result to a file or to standard
// output. The XML check sits on the plain side of each direction. It tests the input before
// enciphering and the output after deciphering, so enciphering twice or deciphering a foreign file
// stops with a failure unless --force is given. Syntax problems return through Usage with the help
// text, and runtime problems return through Failure.
constexpr char kUsage[] =
    "Usage: tessaly pdb encrypt FILE [-o OUT] [--force]\n"
    "       tessaly pdb decrypt FILE [-o OUT] [--force]\n"
    "\n"
    "Enciphers the XML text of a project or package database, or deciphers a stored one, with the\n"
    "key the setup program derives from the file's length. The result goes to OUT, else to\n"
    "standard output; FILE itself is not changed unless OUT names it.\n"
    "\n"
    "  -o, --output OUT  write the result to OUT (replaced only once the result is complete);\n"
    "                    \"-\" is standard output\n"
    "  --force           skip the check that the plain side is XML text (encrypt: that FILE is\n"
    "                    XML and so not enciphered already; decrypt: that the result is XML)\n";

int Usage(const std::string& problem) { return ReportUsageError("pdb", problem, kUsage); }

int Failure(const std::string& message) { return ReportFailure("pdb", message); }

}  // namespace

int RunPdb(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  // The action must be the first argument: in "pdb -o x encrypt f", "-o" is rejected as an unknown
  // action.
  if (args.empty()) return Usage("missing 'encrypt' or 'decrypt'");
  const std::string& action = args[0];
  if (action != "encrypt" && action != "decrypt") {
    return Usage("unknown action '" + action + "' (expected 'encrypt' or 'decrypt')");
  }
  const bool encrypt = action == "encrypt";

  std::optional<std::string> input, output;
  bool force = false;
  // The loop starts at 1 to skip the action; options and FILE may come in any order after it.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" || arg == "--output") {
      if (i + 1 == args.size()) return Usage(arg + " needs a file name");
      if (output) return Usage("give one output file");
      // The pre-increment consumes the name, so it is not read again as FILE; a name starting with
      // '-' is still accepted here.
      output = args[++i];
    } else if (arg == "--force") {
      force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (input) {
      return Usage("give one FILE");
    } else {
      input = arg;
    }
  }
  if (!input) return Usage("missing FILE");

  const std::optional<std::string> content = ReadHostFile(*input);
  if (!content) return Failure("cannot read '" + *input + "'");

  if (encrypt && !force && !LooksLikeXml(*content)) {
    return Failure("'" + *input +
                   "' is not XML text; it may be enciphered already (--force encrypts it anyway)");
  }
  // The whole result is built in memory before anything is written, so a failed check leaves no
  // partial output.
  const std::string result =
      encrypt ? EncryptProjectDatabase(*content) : DecryptProjectDatabase(*content);
  if (!encrypt && !force && !LooksLikeXml(result)) {
    return Failure("'" + *input +
                   "' does not decipher to XML text: it is not a stored database, or it is "
                   "damaged (--force writes the result anyway)");
  }

  // Both an absent -o and "-o -" go to standard output.
  if (output && *output != "-") {
    if (host::Status written = ReplaceHostFile(*output, result); !written) return Failure(written.message());
  } else if (!WriteStandardOutput(result)) {
    return Failure("cannot write to standard output");
  }
  return kExitOk;
}

}  // namespace tessaly::tools
