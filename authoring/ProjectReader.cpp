/*
 * Reads a project folder into memory and checks it, stopping at the first problem with a message.
 * main.xml is read first and its component ids collected. The project folder itself then becomes
 * the main package, and each subfolder of packages/ becomes a further package; each package has an
 * optional db.xml, a presetup/ folder and a data/ folder. ListFiles turns each file into a cabinet
 * name through CabinetNameOf. SortByName and FindDuplicate then refuse names that differ only by
 * case. Presetup gets its leading files first, and data files must lie in a folder named by a
 * component id of main.xml or of the package's db.xml.
 */
#include "authoring/ProjectReader.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "database/XMLTag.h"
#include "authoring/CabinetWriter.h"
#include "platform/Codepage.h"
#include "platform/HostFile.h"

namespace tessaly::builder {

namespace fs = std::filesystem;

namespace {

constexpr char kMainDatabase[] = "main.xml";
constexpr char kPackageDatabase[] = "db.xml";
constexpr char kPresetupFolder[] = "presetup";
constexpr char kDataFolder[] = "data";
constexpr char kPackagesFolder[] = "packages";

// The presetup files the engine looks for first, in the order it wants them: the splash before
// anything else, the bitmap of the presetup window before the window is needed.
constexpr const char* kLeadingPresetupFiles[] = {"splash.bmp", "presetup.bmp"};
// Names the builder writes itself from the XML files; a presetup file with either name, compared
// without regard to case, stops the read.
constexpr const char* kBuiltDatabases[] = {"db.pdb", "main.pdb"};

// The ids of the components a database declares.
void CollectComponentIds(const TXMLTag& root, std::set<std::string>& ids) {
  // Only element children of the root named "components" are searched, and only their direct
  // "component" elements. A deeper component, or one without an id, adds nothing; ids are stored
  // upper-cased so later lookups ignore case.
  for (const TXMLTag& list : root.Children()) {
    if (list.Kind() != TXMLTagKind::xtElement || list.Name() != "components") continue;
    for (const TXMLTag& component : list.Children()) {
      if (component.Kind() != TXMLTagKind::xtElement || component.Name() != "component") continue;
      if (auto id = AttributeValue(component, "id")) ids.insert(host::AnsiUpper(*id));
    }
  }
}

// Parses a database text; the message names the file with the parser's line and position.
std::optional<std::string> ParseDatabase(const std::string& text, const std::string& label,
                                         std::set<std::string>& componentIds) {
  TXMLTag root;
  try {
    root.Parse(text);
  } catch (const TXMLParserError& error) {
    // On a parse failure no id of this text is added to componentIds.
    return label + " does not parse: " + error.what();
  }
  CollectComponentIds(root, componentIds);
  return std::nullopt;
}

bool SameName(std::string_view a, std::string_view b) { return host::AnsiSameText(a, b); }

// The files below `root` (a folder that may be missing), with cabinet names `prefix` + their
// relative path.
std::optional<std::string> ListFiles(const fs::path& root, const std::string& prefix,
                                     std::vector<ProjectFile>& files) {
  std::error_code error;
  // The error_code overloads keep filesystem failures from throwing; a missing folder is no
  // problem and adds no files.
  if (!fs::exists(root, error)) return std::nullopt;
  if (!fs::is_directory(root, error)) return "'" + root.string() + "' is not a folder";
  fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
  // The loop ends at the first listing error, which is reported after the loop.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code statError;
    // Folders are only descended into; anything else that is not a regular file, such as a socket
    // or a link whose target is gone, stops the read.
    if (entry.is_directory(statError)) continue;
    const std::string hostPath = entry.path().string();
    if (!entry.is_regular_file(statError)) return "'" + hostPath + "' is not a regular file";
    // The path below `root` with forward slashes: root "proj/data" and file "proj/data/Core/a.txt"
    // give "Core/a.txt", which CabinetNameOf makes "Core\a.txt".
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    auto name = CabinetNameOf(relative);
    if (auto* problem = std::get_if<1>(&name)) return "'" + hostPath + "': " + *problem;
    std::string cabinetName = prefix + std::get<0>(name);
    // CabinetNameOf checked the length without the prefix, so it is checked again: "data\" adds 5
    // bytes, so a 252-byte relative name passes there and reaches 257 here.
    if (cabinetName.size() > kCabinetMaxNameLength) {
      return "'" + hostPath + "': its name in the package, " + cabinetName +
             ", is longer than the 255 bytes a cabinet holds";
    }
    const std::optional<host::HostFileInfo> status = host::HostFileStatus(hostPath);
    if (!status) return "cannot read '" + hostPath + "'";
    // ProjectFile keeps the size as uint32_t, so anything above 0xFFFFFFFF bytes is refused before
    // the cast below.
    if (status->size > 0xFFFFFFFFu) {
      return "'" + hostPath + "' is larger than the 4 GiB a package holds";
    }
    files.push_back(ProjectFile{hostPath, std::move(cabinetName),
                                static_cast<uint32_t>(status->size), status->modified});
  }
  if (error) return "cannot list '" + root.string() + "': " + error.message();
  return std::nullopt;
}

// A stable order that puts names equal without regard to case side by side.
void SortByName(std::vector<ProjectFile>& files) {
  // Each name is keyed by its upper-case form and its index. Ties on that key fall back to the
  // original bytes, so "A.txt" and "a.txt" end up side by side in a fixed order, whatever order
  // the listing gave.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    keys.emplace_back(host::AnsiUpper(files[i].cabinetName), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return files[a.second].cabinetName < files[b.second].cabinetName;
  });
  std::vector<ProjectFile> sorted;
  sorted.reserve(files.size());
  for (const auto& key : keys) sorted.push_back(std::move(files[key.second]));
  files = std::move(sorted);
}

std::optional<std::string> FindDuplicate(const std::vector<ProjectFile>& files) {
  // Needs SortByName first: names equal without regard to case are then neighbours, so one pass
  // over adjacent pairs finds any of them.
  for (size_t i = 1; i < files.size(); ++i) {
    if (SameName(files[i - 1].cabinetName, files[i].cabinetName)) {
      return "'" + files[i - 1].hostPath + "' and '" + files[i].hostPath +
             "' have the same name in the package (names do not differ by case on Windows)";
    }
  }
  return std::nullopt;
}

// Rank 0 for splash.bmp, 1 for presetup.bmp and 2 for every other file, all compared without
// regard to case.
int PresetupRank(const ProjectFile& file) {
  int rank = 0;
  for (const char* name : kLeadingPresetupFiles) {
    if (SameName(file.cabinetName, name)) return rank;
    ++rank;
  }
  return rank;
}

std::optional<std::string> ReadPresetup(const fs::path& folder, std::vector<ProjectFile>& files) {
  // Presetup files keep their relative path as their cabinet name, with no prefix.
  if (auto problem = ListFiles(folder / kPresetupFolder, "", files)) return problem;
  SortByName(files);
  if (auto problem = FindDuplicate(files)) return problem;
  for (const ProjectFile& file : files) {
    for (const char* built : kBuiltDatabases) {
      if (SameName(file.cabinetName, built)) {
        return "'" + file.hostPath + "': the builder makes " + built +
               " from the project's XML files; remove it from presetup/";
      }
    }
  }
  // The sort must be stable so that files of equal rank keep the name order SortByName just made.
  std::stable_sort(files.begin(), files.end(), [](const ProjectFile& a, const ProjectFile& b) {
    return PresetupRank(a) < PresetupRank(b);
  });
  return std::nullopt;
}

std::optional<std::string> ReadData(const fs::path& folder,
                                    const std::set<std::string>& componentIds,
                                    std::vector<ProjectFile>& files) {
  const fs::path data = folder / kDataFolder;
  if (auto problem = ListFiles(data, "data\\", files)) return problem;
  SortByName(files);
  if (auto problem = FindDuplicate(files)) return problem;
  // Files are sorted by upper-case name, so all files of one component folder are adjacent.
  // lastChecked is the folder last found valid, so data\Core\a, data\core\b and data\Core\c need
  // one lookup of the id.
  std::string lastChecked;
  for (const ProjectFile& file : files) {
    // Skips the 5 bytes of the "data\" prefix that ListFiles added.
    const std::string_view below = std::string_view(file.cabinetName).substr(5);
    const size_t slash = below.find('\\');
    if (slash == std::string_view::npos) {
      return "'" + file.hostPath + "' lies directly in data/; put it in data/<ComponentID>/";
    }
    const std::string component(below.substr(0, slash));
    if (SameName(component, lastChecked)) continue;
    // The set holds upper-cased ids of main.xml and of this package's db.xml, so the folder name
    // matches in any case.
    if (!componentIds.contains(host::AnsiUpper(component))) {
      return "'" + (data / host::AnsiToUtf8(component)).string() +
             "': no component of the project has the id '" + host::AnsiToUtf8(component) + "'";
    }
    lastChecked = component;
  }
  return std::nullopt;
}

std::optional<std::string> ReadPackageFolder(const fs::path& folder,
                                             const std::set<std::string>& projectComponents,
                                             ProjectPackage& package) {
  // A copy, so ids declared in one package's db.xml count only for that package's data folder.
  std::set<std::string> componentIds = projectComponents;
  std::error_code error;
  // db.xml is optional; without it databaseXml stays empty and only the project's ids apply.
  if (fs::exists(folder / kPackageDatabase, error)) {
    package.databaseXml = host::ReadHostFile((folder / kPackageDatabase).string());
    if (!package.databaseXml) return "cannot read '" + (folder / kPackageDatabase).string() + "'";
    if (auto problem = ParseDatabase(*package.databaseXml, (folder / kPackageDatabase).string(),
                                     componentIds)) {
      return problem;
    }
  }
  if (auto problem = ReadPresetup(folder, package.presetup)) return problem;
  if (auto problem = ReadData(folder, componentIds, package.data)) return problem;
  return std::nullopt;
}

}  // namespace

std::variant<std::string, std::string> CabinetNameOf(const std::string& relativePath) {
  const std::u16string wide = host::Utf8ToUtf16(relativePath);
  // Checked on UTF-16 units before '/' is replaced below, since a backslash in a name would then
  // read as a folder separator.
  for (const char16_t c : wide) {
    if (c < 0x20)
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    "its name holds a control character");
    if (c == u'\\')
      return std::variant<std::string, std::string>(
          std::in_place_index<1>,
          "its name holds a backslash, which a package reads as a folder separator");
  }
  // Round trip: the text in the default code page must convert back to the same UTF-16 text, and
  // the UTF-16 text back to the input bytes, or the name is refused.
  std::string ansi = host::Utf16ToAnsi(wide, host::kDefaultCodePage);
  if (host::AnsiToUtf16(ansi, host::kDefaultCodePage) != wide ||
      host::Utf16ToUtf8(wide) != relativePath) {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>,
        "its name cannot be written in code page 1252, as a cabinet stores names");
  }
  // "a/b.txt" becomes "a\b.txt"; an empty path is refused by the next check.
  std::replace(ansi.begin(), ansi.end(), '/', '\\');
  if (ansi.empty() || ansi.size() > kCabinetMaxNameLength) {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>, "its name is longer than the 255 bytes a cabinet holds");
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(ansi));
}

std::variant<Project, std::string> ReadProject(const std::string& folderText) {
  const fs::path folder(folderText);
  std::error_code error;
  if (!fs::is_directory(folder, error)) return "'" + folderText + "' is not a project folder";
  Project project;
  // main.xml comes first because every package's data folder is checked against its component ids.
  const fs::path mainPath = folder / kMainDatabase;
  auto mainXml = host::ReadHostFile(mainPath.string());
  if (!mainXml) return "cannot read '" + mainPath.string() + "': a project needs its main.xml";
  project.mainXml = std::move(*mainXml);
  std::set<std::string> componentIds;
  if (auto problem = ParseDatabase(project.mainXml, mainPath.string(), componentIds))
    return *problem;

  ProjectPackage main;
  // The main package is read from the project folder itself and keeps an empty fileName.
  if (auto problem = ReadPackageFolder(folder, componentIds, main)) return *problem;
  project.packages.push_back(std::move(main));

  const fs::path packages = folder / kPackagesFolder;
  // packages/ is optional; only its direct subfolders become packages, and files lying in it are
  // skipped.
  if (fs::exists(packages, error)) {
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(packages, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
      if (it->is_directory()) folders.push_back(it->path());
    }
    if (error) return "cannot list '" + packages.string() + "': " + error.message();
    // Sorted by path so the order of project.packages does not depend on the listing order.
    std::sort(folders.begin(), folders.end());
    std::set<std::string> seen;
    for (const fs::path& packageFolder : folders) {
      ProjectPackage package;
      // The folder name plus ".xop" follows the same name rules as a file, e.g. packages/Extras
      // gives "Extras.xop".
      auto name = CabinetNameOf(packageFolder.filename().string() + ".xop");
      if (auto* problem = std::get_if<1>(&name))
        return "'" + packageFolder.string() + "': " + *problem;
      package.fileName = std::get<0>(name);
      // Upper-cased names catch folders such as Extras and extras.
      if (!seen.insert(host::AnsiUpper(package.fileName)).second) {
        return "'" + packageFolder.string() + "': two packages may not differ only by case";
      }
      if (auto problem = ReadPackageFolder(packageFolder, componentIds, package)) {
        return *problem;
      }
      project.packages.push_back(std::move(package));
    }
  }
  return project;
}

std::optional<std::string> AttributeValue(const TXMLTag& tag, std::string_view name) {
  // Attributes come as "name=value" lines, split at the first '=', so a value may itself hold '='.
  // The first match wins, and a line without '=' is skipped.
  for (std::string_view line : tag.Attributes()) {
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos && host::AnsiSameText(line.substr(0, equals), name)) {
      return std::string(line.substr(equals + 1));
    }
  }
  return std::nullopt;
}

}  // namespace tessaly::builder
