// Builds a project folder (see ProjectReader.h) into its packages: the setup program (the engine
// with the main package appended) and one ".xop" file per further package.
//
// Every output is written to a temporary beside its name and renamed only when all of them are
// complete, so a failed build leaves the output folder as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "authoring/CabinetWriter.h"

namespace tessaly::builder {

inline constexpr char kDefaultSetupName[] = "setup";
// The "PswCheckHash" variable that locks an installation with a password.
inline constexpr char kPasswordCheckVariable[] = "PswCheckHash";

// A host file that the main package's presetup files carry under `name` (such as the uninstaller,
// "Uninstall.exe"), unless the project's presetup/ holds a file of that name already.
struct CarriedFile {
  std::string name;
  std::string hostPath;
};

struct BuildOptions {
  std::string projectFolder;
  std::string outputFolder;
  std::string stubPath;  // the engine the main package is appended to
  std::string setupName = kDefaultSetupName;
  CabinetCompression compression = CabinetCompression::kMszip;
  std::optional<std::string> password;
  uint64_t volumeSize = 0;  // 0: one file per package
  bool scrambleXop = false;
  // Add the terminal installer's plug-in entry to the main package's db.xml when it lacks one. An
  // entry (added or written in db.xml) whose folder in presetup/plugins/ holds no library gets
  // `terminalUiLibrary`.
  bool addTerminalUi = false;
  std::string terminalUiLibrary;
  // The same for the Windows wizard (plug-in ID "Wizard", "wizard.dll" from `wizardLibrary`).
  bool addWizard = false;
  std::string wizardLibrary;
  std::vector<CarriedFile> carriedFiles;
  // SOURCE_DATE_EPOCH: the time of every file, in UTC; otherwise each source's own time.
  std::optional<int64_t> sourceDateEpoch;
  // Called with a caption and the percentage done.
  std::function<void(std::string_view caption, int percent)> progress;
};

struct BuildResult {
  std::vector<std::string> files;  // the paths written, the setup program first
};

std::variant<BuildResult, std::string> BuildProject(const BuildOptions& options);

// Why `path` cannot be the engine of a setup program (not the engine, carries a package already,
// too large for the package's cabinet to be found); empty when it can.
std::string CheckStub(const std::string& path);

// The project database text with "PswCheckHash" set for `password` (an element of "variables").
// Throws TXMLParserError for a text that does not parse.
std::string WithPasswordCheck(const std::string& xml, std::string_view password);

// A package database: `xml` (or an empty "xo2project" when absent) with its "fileinfos" replaced
// by `fileInfos`, each the attributes of one "fileinfo" element.
struct FileInfo {
  std::string name;  // below "data\"
  uint32_t size = 0;
  std::string version;
  std::string fontName;
};
std::string PackageDatabase(const std::optional<std::string>& xml,
                            const std::vector<FileInfo>& fileInfos);

// Enciphers a file for the "external" files with the encrypt flag: the whole file as one chain
// with the key the password gives. Answers an error message, empty on success.
std::string EncryptFile(const std::string& input, const std::string& output,
                        std::string_view password);

}  // namespace tessaly::builder
