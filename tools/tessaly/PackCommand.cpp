// tessaly pack: builds a project folder into a setup program and its ".xop" packages, and
// enciphers the "external" files of a password-protected installation.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/PackageBuilder.h"
#include "authoring/ProjectCheck.h"
#include "platform/ProgramImage.h"
#include "platform/TerminalProgress.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

namespace tessaly::tools {

namespace {

// The text RunPack prints for --help and hands to ReportUsageError with each usage problem. Its
// options mirror the parsing in RunPack and RunEncryptFile, so an option added there belongs here
// as well.
constexpr char kUsage[] =
    "Usage: tessaly pack PROJECT [--output DIR] [--stub FILE] [--name NAME]\n"
    "                    [--compression none|mszip] [--password TEXT] [--volume-size BYTES]\n"
    "                    [--scramble-xop] [--uninstaller FILE | --no-uninstaller]\n"
    "                    [--resume-program FILE | --no-resume-program] [--terminal-ui]\n"
    "                    [--gui [--gui-library FILE]]\n"
    "                    [--werror] [--function NAME[:COUNT] ...] [--no-check]\n"
    "       tessaly pack encrypt-file --password TEXT FILE -o OUT\n"
    "\n"
    "Builds the project folder PROJECT into a setup program (the engine with the main package\n"
    "appended) and one NAME.xop file per further package. The project folder holds:\n"
    "  main.xml                the project database (root \"xo2project\"), stored as main.pdb\n"
    "  db.xml                  optional: the main package's own database, stored as db.pdb\n"
    "  presetup/               the main package's presetup files: plugins/<n>/..., lng/...,\n"
    "                          splash.bmp, presetup.bmp, Uninstall.exe, Resume.exe, ...\n"
    "  data/<ComponentID>/...  each component's files\n"
    "  packages/<Name>/        a further package <Name>.xop with its own db.xml, presetup/\n"
    "                          and data/\n"
    "Before anything is built the project is read strictly as `tessaly check` reads it: each\n"
    "mistake is reported with its file, line and position, and an error (a missing source file,\n"
    "an unresolved reference, a condition that does not parse, ...) stops the build.\n"
    "Each package's db.pdb gets the \"fileinfos\" of its data files (size, version, font name).\n"
    "Outputs appear only when all of them are complete; a failed build writes nothing.\n"
    "\n"
    "  --output DIR         where the packages go (default: the current folder)\n"
    "  --stub FILE          the engine to append the main package to (default: tessaly-setup\n"
    "                       beside this program, in ../libexec/tessaly/ of an installed\n"
    "                       toolbox, or in tools/setup/ of a build tree)\n"
    "  --name NAME          the setup program's file name (default: setup)\n"
    "  --compression KIND   none or mszip (default: mszip)\n"
    "  --password TEXT      lock the installation: main.pdb gets PswCheckHash and the data\n"
    "                       files are enciphered with the password\n"
    "  --volume-size BYTES  split each package into files of at most BYTES bytes\n"
    "                       (NAME-2.cab, NAME-3.cab, ... beside it; at least 65536)\n"
    "  --scramble-xop       scramble the .xop packages too (the setup program always is)\n"
    "  --terminal-ui        add the terminal installer (the plug-in entry \"TerminalUI\" and\n"
    "                       terminal-ui.dll from beside this program) unless db.xml names it;\n"
    "                       an entry written in db.xml gets the library the same way\n"
    "  --gui                add the Windows wizard (the plug-in entry \"Wizard\" and wizard.dll,\n"
    "                       built by the windows preset) in the same way, for setup programs\n"
    "                       made with the Windows engine\n"
    "  --gui-library FILE   the wizard's library (default: wizard.dll beside this program)\n"
    "  --uninstaller FILE   the host program the main package carries as \"Uninstall.exe\"\n"
    "                       (default: tessaly-uninstall, found as the engine is; when there\n"
    "                       is none a warning says so and the package carries none)\n"
    "  --resume-program FILE  the host program carried as \"Resume.exe\" (default:\n"
    "                       tessaly-resume, found the same way)\n"
    "  --no-uninstaller, --no-resume-program  carry no such program\n"
    "  --werror             treat the check's warnings as errors\n"
    "  --function NAME[:N]  a function a plug-in adds to the expression language (see\n"
    "                       `tessaly check --help`)\n"
    "  --no-check           build without the strict reading (the build's own checks remain)\n"
    "A project whose presetup/ holds \"Uninstall.exe\" or \"Resume.exe\" keeps its own.\n"
    "\n"
    "encrypt-file enciphers FILE for a file item with the flags external and encrypt, with the\n"
    "key the installation password gives, and writes it to OUT.\n"
    "\n"
    "Files get their own modification times, or SOURCE_DATE_EPOCH (UTC) when it is set, so the\n"
    "same project gives the same bytes.\n"
    "Exit status: 0 success, 1 the build failed (nothing written), 2 usage error.\n";

// RunPack refuses any --volume-size below this as a usage error. The refusal message and the usage
// text repeat the number, so a change here must reach both.
constexpr uint64_t kMinimumVolumeSize = 65536;

int Usage(const std::string& problem) { return ReportUsageError("pack", problem, kUsage); }
int Failure(const std::string& message) { return ReportFailure("pack", message); }

// Accepts only a text made wholly of decimal digits. from_chars stops at the first other
// character, so "64k" leaves end short of the text's end and is refused. A sign is refused, and a
// value beyond uint64_t fails with result_out_of_range. For example, "65536" gives 65536, while
// "65536 " gives nothing.
std::optional<uint64_t> ParseNumber(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A companion program or library of the toolbox: beside this program, in libexec/tessaly/ of an
// installed prefix (this program in bin/), or in its folder of the build tree (`buildFolder`,
// relative to the tree's root, where this program is tools/tessaly/tessaly).
std::optional<std::string> FindCompanion(const char* name, const char* buildFolder) {
  // Without the running program's file there is no folder to search from, so every companion
  // counts as not found.
  const std::string self = host::program_image::RunningProgramFile();
  if (self.empty()) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  std::error_code error;
  // Candidates are tried in this order and the first regular file wins. For a build tree,
  // ROOT/tools/tessaly/tessaly looks for name in ROOT/tools/tessaly/, then in
  // ROOT/tools/libexec/tessaly/, then in ROOT/buildFolder/. For /usr/bin/tessaly, the second
  // candidate is /usr/libexec/tessaly/name.
  for (const std::filesystem::path& candidate :
       {folder / name, folder.parent_path() / "libexec" / "tessaly" / name,
        folder.parent_path().parent_path() / buildFolder / name}) {
    // The error_code overload does not throw, so a candidate that cannot be examined simply counts
    // as absent and the search goes on.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return std::nullopt;
}

// When no engine is found, the bare name is passed on as the stub path, and the build itself meets
// the missing file.
std::string DefaultStub() { return FindCompanion("tessaly-setup", "tools/setup").value_or("tessaly-setup"); }

// Unlike FindCompanion, this always yields a path. When nothing is found, it names the file beside
// this program, or just the bare name if the running program is unknown. The file need not exist.
std::string BesideThisProgram(const char* name) {
  if (auto found = FindCompanion(name, "tools/tessaly")) return *found;
  const std::string self = host::program_image::RunningProgramFile();
  return self.empty() ? std::string(name) : (std::filesystem::path(self).parent_path() / name).string();
}

// A host program of the toolbox, found as FindCompanion finds it (tools/<folder>/ in a build tree).
std::optional<std::string> DefaultHostProgram(const char* name, const char* folder) {
  // The folder becomes tools/<folder> for the build-tree candidate. The temporary string lives
  // until the end of the full expression, so its c_str stays valid during the call.
  return FindCompanion(name, (std::string("tools/") + folder).c_str());
}

// A program the main package carries: the one named, else the default one, else none with a
// warning (`option` names it).
struct CarriedProgram {
  // Example values are those of the uninstaller. RunPack builds one CarriedProgram for each
  // carried program.
  const char* carriedName;  // "Uninstall.exe"
  const char* program;      // "tessaly-uninstall"
  const char* folder;       // "uninstall"
  const char* option;       // "--uninstaller"
  // Set by the FILE option. It is used as given, without a check that it exists.
  std::optional<std::string> path;
  // Set by the --no- option. RunPack refuses it together with path in either order.
  bool leftOut = false;

  // Being left out wins over everything else. Otherwise the given path is used, else the default
  // search. A default that cannot be found prints a warning, and the build goes on without the
  // file.
  void AddTo(std::vector<builder::CarriedFile>& carried) const {
    if (leftOut) return;
    std::optional<std::string> file = path ? path : DefaultHostProgram(program, folder);
    if (!file) {
      std::fprintf(stderr,
                   "tessaly pack: warning: no %s beside this program or in the build tree; the "
                   "package carries no %s (%s FILE names one)\n",
                   program, carriedName, option);
      return;
    }
    carried.push_back({carriedName, *file});
  }
};

// An unset, empty or non-numeric SOURCE_DATE_EPOCH gives nothing, so files keep their own times. A
// negative value is refused, because ParseNumber accepts no sign.
std::optional<int64_t> SourceDateEpoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (!value || !*value) return std::nullopt;
  if (auto number = ParseNumber(value)) return static_cast<int64_t>(*number);
  return std::nullopt;
}

// Options may come before or after FILE. A repeated option overwrites the earlier value. A lone
// "-" is taken as FILE, because only arguments longer than one character count as options.
int RunEncryptFile(Arguments args) {
  std::optional<std::string> input, output, password;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--password" || arg == "-o" || arg == "--output") {
      // The option is the last argument, so it has no value to take.
      if (i + 1 == args.size()) return Usage(arg + " needs a value");
      (arg == "--password" ? password : output) = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (input) {
      return Usage("give one FILE");
    } else {
      input = arg;
    }
  }
  if (!input) return Usage("missing FILE");
  if (!output) return Usage("missing -o OUT");
  // An empty password is refused as well, since it gives no key to encipher with.
  if (!password || password->empty()) return Usage("encrypt-file needs --password TEXT");
  // EncryptFile reports success with an empty text. Any other text is the failure message.
  if (std::string problem = builder::EncryptFile(*input, *output, *password); !problem.empty()) {
    return Failure(problem);
  }
  return kExitOk;
}

}  // namespace

// "encrypt-file" is recognised only as the very first argument. Elsewhere it would be taken as the
// PROJECT folder.
int RunPack(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!args.empty() && args[0] == "encrypt-file") return RunEncryptFile(args.subspan(1));

  builder::BuildOptions options;
  options.outputFolder = ".";
  std::optional<std::string> project, stub, wizardLibrary;
  CarriedProgram uninstaller{"Uninstall.exe", "tessaly-uninstall", "uninstall", "--uninstaller"};
  CarriedProgram resume{"Resume.exe", "tessaly-resume", "resume", "--resume-program"};
  builder::CheckOptions checkOptions;
  bool werror = false;
  bool check = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Checking up front that every value option has a following argument lets each branch below
    // take args[++i] without its own bounds check.
    const bool takesValue = arg == "--output" || arg == "-o" || arg == "--stub" ||
                            arg == "--name" || arg == "--compression" || arg == "--password" ||
                            arg == "--volume-size" || arg == "--uninstaller" ||
                            arg == "--resume-program" || arg == "--gui-library" ||
                            arg == "--function";
    if (takesValue && i + 1 == args.size()) return Usage(arg + " needs a value");
    if (arg == "--output" || arg == "-o") {
      options.outputFolder = args[++i];
    } else if (arg == "--stub") {
      stub = args[++i];
    } else if (arg == "--name") {
      options.setupName = args[++i];
    } else if (arg == "--compression") {
      const std::string& kind = args[++i];
      if (kind == "none") {
        options.compression = builder::CabinetCompression::kNone;
      } else if (kind == "mszip") {
        options.compression = builder::CabinetCompression::kMszip;
      } else {
        return Usage("unknown compression '" + kind + "' (expected none or mszip)");
      }
    } else if (arg == "--password") {
      options.password = args[++i];
      // Only the last --password counts, but each one given must be non-empty.
      if (options.password->empty()) return Usage("--password needs a non-empty text");
    } else if (arg == "--volume-size") {
      const auto size = ParseNumber(args[++i]);
      // The value must be a whole number of bytes: 65535 and "64k" are refused, and 65536 is
      // accepted.
      if (!size || *size < kMinimumVolumeSize) {
        return Usage("--volume-size needs a number of bytes, at least 65536");
      }
      options.volumeSize = *size;
    } else if (arg == "--scramble-xop") {
      options.scrambleXop = true;
    } else if (arg == "--terminal-ui") {
      options.addTerminalUi = true;
      // The check gets its own flag, because CheckOptions is separate from the build's options.
      checkOptions.terminalUi = true;
    } else if (arg == "--gui") {
      options.addWizard = true;
    } else if (arg == "--gui-library") {
      wizardLibrary = args[++i];
    } else if (arg == "--werror") {
      werror = true;
    } else if (arg == "--no-check") {
      check = false;
    } else if (arg == "--function") {
      // Each --function is passed on as it comes. A malformed one ends the run with the problem
      // ParseFunctionOption reports.
      if (auto problem = ParseFunctionOption(args[++i], checkOptions)) return Usage(*problem);
    } else if (arg == "--uninstaller" || arg == "--resume-program") {
      CarriedProgram& carried = arg == "--uninstaller" ? uninstaller : resume;
      carried.path = args[++i];
      // The path is stored before the conflict test, so whichever of the pair comes second is
      // reported. For "--no-uninstaller --uninstaller X", substr(2) turns the text into
      // "--uninstaller and --no-uninstaller exclude each other".
      if (carried.leftOut) return Usage(arg + " and --no-" + arg.substr(2) + " exclude each other");
    } else if (arg == "--no-uninstaller" || arg == "--no-resume-program") {
      CarriedProgram& carried = arg == "--no-uninstaller" ? uninstaller : resume;
      carried.leftOut = true;
      if (carried.path) return Usage(arg + " and " + carried.option + " exclude each other");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (project) {
      return Usage("give one PROJECT folder");
    } else {
      project = arg;
    }
  }
  if (!project) return Usage("missing PROJECT folder");
  // The strict check runs before any default is looked up, so a failing project writes nothing and
  // prints no carried-program warnings. With --no-check, --werror and --function have no effect.
  if (check && !ReportProjectCheck("pack", *project, checkOptions, werror)) return kExitFailure;
  options.projectFolder = *project;
  // Defaults are resolved only after all arguments are read, so the order of options does not
  // matter.
  options.stubPath = stub ? *stub : DefaultStub();
  options.sourceDateEpoch = SourceDateEpoch();
  options.terminalUiLibrary = BesideThisProgram("terminal-ui.dll");
  options.wizardLibrary = wizardLibrary ? *wizardLibrary : BesideThisProgram("wizard.dll");
  // Any warning for a missing default is printed here, before the build starts: first for the
  // uninstaller, then for the resume program.
  uninstaller.AddTo(options.carriedFiles);
  resume.AddTo(options.carriedFiles);

  host::TerminalProgress bar;
  options.progress = [&bar](std::string_view caption, int percent) { bar.Show(caption, percent); };
  auto built = builder::BuildProject(options);
  // The bar is finished before any message or file name is printed, whether or not the build
  // succeeded, so the output does not mix with the progress line.
  bar.Finish();
  // BuildProject returns either a failure text or a BuildResult. On failure nothing is printed to
  // stdout.
  if (auto* problem = std::get_if<std::string>(&built)) return Failure(*problem);
  // Each output file the build wrote goes on its own line of stdout.
  for (const std::string& file : std::get<builder::BuildResult>(built).files) {
    std::printf("%s\n", file.c_str());
  }
  return kExitOk;
}

}  // namespace tessaly::tools
