/*
 * Turns a project folder into a setup program and its packages, and enciphers single files.
 * BuildProject reads the project and adds carried files and UI plug-in libraries to the main
 * package's presetup files. It then checks the engine and the names and rewrites the main
 * database; each later step sees the project as the earlier ones left it. ContentOf assembles each
 * package, and WritePackage collects OutputFile objects in one list. CommitOutputs commits them
 * only after every package was written.
 */
#include "authoring/PackageBuilder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "authoring/FontName.h"
#include "authoring/OutputFile.h"
#include "authoring/PackageWriter.h"
#include "authoring/ProjectReader.h"
#include "authoring/TerminalUiEntry.h"
#include "database/XMLTag.h"
#include "packages/Encryption.h"
#include "packages/PackageLimits.h"
#include "platform/Codepage.h"
#include "platform/HostFile.h"
#include "support/ByteOrder.h"

namespace tessaly::builder {

namespace fs = std::filesystem;

namespace {

// The magic is split into two literals so the hex escape does not swallow the following letters,
// which are hex digits too.
constexpr char kElfMagic[] =
    "\x7F"
    "ELF";
constexpr char kPeMagic[] = "MZ";
// CarriesPackage looks for a trailer marker only within this many bytes from the end of the file.
constexpr size_t kMarkerWindow = 65536;
constexpr char kCabinetSignature[] = "MSCF\0\0\0\0";
// The length is given separately because the signature holds NUL bytes and cannot be measured as a
// string.
constexpr size_t kCabinetSignatureSize = 8;
// This is the root element name a package database gets when its db.xml is missing or has no root
// name.
constexpr char kDefaultRootName[] = "xo2project";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using HostFile = std::unique_ptr<std::FILE, FileCloser>;

// A ByteSource over a host file, read in place.
class HostByteSource final : public ByteSource {
 public:
  // Fails when the file cannot be opened or its status cannot be read. The size comes from the
  // status, not from the stream.
  static std::unique_ptr<HostByteSource> Open(const std::string& path) {
    HostFile file(std::fopen(path.c_str(), "rb"));
    if (!file) return nullptr;
    const std::optional<host::HostFileInfo> status = host::HostFileStatus(path);
    if (!status) return nullptr;
    return std::unique_ptr<HostByteSource>(new HostByteSource(std::move(file), status->size));
  }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    // Written so that no sum can overflow: with a size of 100, offset 90 and length 20 give 20 >
    // 10 and are refused. A short fread fails too, so a read is either whole or refused.
    if (offset > size_ || size > size_ - offset) return false;
    if (::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size, file_.get()) == size;
  }

 private:
  HostByteSource(HostFile file, uint64_t size) : file_(std::move(file)), size_(size) {}
  HostFile file_;
  uint64_t size_;
};

bool EndsWithText(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         host::AnsiSameText(name.substr(name.size() - suffix.size()), suffix);
}

FileInfo DescribeDataFile(const ProjectFile& file) {
  FileInfo info;
  // Assumes every data file's cabinet name begins with the five characters of that folder prefix.
  info.name = file.cabinetName.substr(5);  // below "data\"
  info.size = file.size;
  // A data file that cannot be opened is still described, by its name and size alone.
  if (auto source = HostByteSource::Open(file.hostPath)) {
    if (auto version = ReadFixedFileVersion(*source)) info.version = version->Text();
    if (EndsWithText(file.cabinetName, ".ttf") || EndsWithText(file.cabinetName, ".otf")) {
      if (auto name = ReadFontFullName(*source)) info.fontName = *name;
    }
  }
  return info;
}

int64_t ModifiedTime(const std::string& path) {
  const std::optional<host::HostFileInfo> status = host::HostFileStatus(path);
  return status ? status->modified : 0;
}

CabinetFile CabinetEntry(const std::string& name, uint64_t size, int64_t modified,
                         const BuildOptions& options) {
  CabinetFile file;
  file.name = name;
  file.size = static_cast<uint32_t>(size);
  // A source date epoch gives every entry that one time, for reproducible packages. Otherwise each
  // entry takes its file's own modification time.
  if (options.sourceDateEpoch) {
    CabinetDosTime(*options.sourceDateEpoch, true, file.date, file.time);
  } else {
    CabinetDosTime(modified, false, file.date, file.time);
  }
  return file;
}

PackageEntry GeneratedEntry(const std::string& name, std::string content, int64_t modified,
                            const BuildOptions& options) {
  PackageEntry entry;
  entry.file = CabinetEntry(name, content.size(), modified, options);
  entry.content = std::move(content);
  return entry;
}

PackageEntry SourceEntry(const ProjectFile& file, const BuildOptions& options) {
  PackageEntry entry;
  entry.file = CabinetEntry(file.cabinetName, file.size, file.modified, options);
  entry.hostPath = file.hostPath;
  return entry;
}

// Returns the first element child whose name matches exactly, or null when there is none.
TXMLTag* FindChild(TXMLTag& parent, std::string_view name) {
  for (TXMLTag& child : parent.Children()) {
    if (child.Kind() == TXMLTagKind::xtElement && child.Name() == name) return &child;
  }
  return nullptr;
}

std::string PackageDatabaseText(const ProjectPackage& package) {
  std::vector<FileInfo> infos;
  infos.reserve(package.data.size());
  // Each data file is opened here for its version and font name. The XML merge can throw
  // TXMLParserError, which ContentOf reports.
  for (const ProjectFile& file : package.data) infos.push_back(DescribeDataFile(file));
  return PackageDatabase(package.databaseXml, infos);
}

// Whether the file ends in a package trailer that describes it: a marker within the last 65536
// bytes, preceded by a package size that reaches exactly to the marker's end.
bool CarriesPackage(std::string_view image) {
  // Searches backwards from the end: rfind from at - 1 finds the next earlier marker, and the loop
  // ends once a marker lies before the window. For a 200000-byte image, only markers at 134464 or
  // later count.
  const size_t window = std::min(image.size(), kMarkerWindow);
  size_t at = image.size();
  while ((at = image.rfind(kPackageMarker, at - 1)) != std::string_view::npos &&
         at >= image.size() - window) {
    // The 32-bit little-endian size 16 bytes before the marker must equal at + 6, the marker's
    // end, so a marker at 1000 needs a stored 1006. At 0 the loop stops, since at - 1 would wrap.
    if (at >= kPackageTrailerSize - 6 && LoadLe32(image, at - 16) == at + 6) return true;
    if (at == 0) break;
  }
  return false;
}

// Refuses a hand-written password check value only when no password is given; with a password,
// WithPasswordCheck overwrites it anyway. The parse may throw TXMLParserError, which
// PrepareDatabases reports.
std::string CheckMainDatabase(const std::string& xml, bool havePassword) {
  TXMLTag root;
  root.Parse(xml);
  TXMLTag* variables = FindChild(root, "variables");
  if (!variables || havePassword) return {};
  for (const TXMLTag& var : variables->Children()) {
    const auto name = AttributeValue(var, "name");
    const auto value = AttributeValue(var, "value");
    if (name && host::AnsiSameText(*name, kPasswordCheckVariable) && value && !value->empty()) {
      return "main.xml sets PswCheckHash itself, so the installation would ask for a password its "
             "data are not enciphered with; give the password with --password instead";
    }
  }
  return {};
}

// The bytes of each component's files, by the upper-case component ID.
std::map<std::string, uint64_t> ComponentSizes(const Project& project) {
  std::map<std::string, uint64_t> sizes;
  for (const ProjectPackage& package : project.packages) {
    for (const ProjectFile& file : package.data) {
      const std::string_view below = std::string_view(file.cabinetName).substr(5);  // "data\"
      // The component ID is the first folder below the data folder: data\Core\bin\a.dll counts
      // under CORE. A file lying right in the data folder counts under its own name.
      sizes[host::AnsiUpper(below.substr(0, below.find('\\')))] += file.size;
    }
  }
  return sizes;
}

// A UI plug-in's entry in the project database (the terminal installer's, the wizard's), and its
// library in the entry's plug-in folder unless the project brings one there itself.
std::string AddUiPlugin(Project& project, std::string_view pluginId, bool add,
                        const std::string& libraryPath, const char* fileName, const char* what,
                        const char* target) {
  // Sizes are taken from the data files before the database changes. An ID with no files counts as
  // 0 bytes.
  const std::map<std::string, uint64_t> sizes = ComponentSizes(project);
  ProjectPackage& mainPackage = project.packages[0];
  TerminalUiEntry entry = WithUiPlugin(
      mainPackage.databaseXml, project.mainXml, pluginId, add, [&](std::string_view id) {
        const auto found = sizes.find(host::AnsiUpper(id));
        return found == sizes.end() ? uint64_t{0} : found->second;
      });
  // A negative index means no entry was made, so there is nothing to add.
  if (entry.index < 0) return {};
  mainPackage.databaseXml = std::move(entry.packageXml);
  std::vector<ProjectFile>& presetup = mainPackage.presetup;
  const std::string folder = "plugins\\" + std::to_string(entry.index) + "\\";
  // Any .dll anywhere below that folder counts as the project's own library, and the built one is
  // then not added.
  for (const ProjectFile& file : presetup) {
    if (file.cabinetName.size() > folder.size() && host::AnsiSameText(file.cabinetName.substr(0, folder.size()), folder) &&
        EndsWithText(file.cabinetName, ".dll")) {
      return {};
    }
  }
  const std::optional<host::HostFileInfo> status = host::HostFileStatus(libraryPath);
  // The library must be a regular file; its size and modification time become the presetup
  // entry's.
  if (!status || !status->regular) {
    return std::string(what) + " plug-in '" + libraryPath + "' cannot be read (build the target " +
           target + ", or put a library in presetup/" + host::AnsiToUtf8(folder) + ")";
  }
  ProjectFile library;
  library.hostPath = libraryPath;
  library.cabinetName = folder + fileName;
  library.size = static_cast<uint32_t>(status->size);
  library.modified = status->modified;
  // Among the other presetup files by name, as the project reader orders them.
  const std::string key = host::AnsiUpper(library.cabinetName);
  // Inserts before the first file, other than the two bitmaps, whose AnsiUpper name sorts after
  // the library's, or else at the end. This keeps the order by name among the other files.
  auto at = std::find_if(presetup.begin(), presetup.end(), [&](const ProjectFile& file) {
    return !host::AnsiSameText(file.cabinetName, "splash.bmp") &&
           !host::AnsiSameText(file.cabinetName, "presetup.bmp") &&
           host::AnsiUpper(file.cabinetName) > key;
  });
  presetup.insert(at, std::move(library));
  return {};
}

}  // namespace

// Parses the main database and creates its variables element when missing. It then rewrites the
// value of the first variable named as the password check, or appends a new var that carries the
// check.
std::string WithPasswordCheck(const std::string& xml, std::string_view password) {
  TXMLTag root;
  root.Parse(xml);
  TXMLTag* variables = FindChild(root, "variables");
  if (!variables) {
    auto created = std::make_unique<TXMLTag>();
    created->SetName("variables");
    variables = &root.Children().Add(std::move(created));
  }
  const std::string hash = PasswordCheckHash(password);
  for (TXMLTag& var : variables->Children()) {
    const auto name = AttributeValue(var, "name");
    if (var.Kind() != TXMLTagKind::xtElement || !name ||
        !host::AnsiSameText(*name, kPasswordCheckVariable))
      continue;
    TXMLAttributes kept;
    // Attributes are held as key=value lines. Every line whose key is not 'value' is kept in its
    // order, and a line without '=' is compared as a whole.
    for (std::string_view line : var.Attributes()) {
      const size_t equals = line.find('=');
      if (!host::AnsiSameText(line.substr(0, equals), "value")) kept.push_back(line);
    }
    kept.Add("value", hash);
    var.Attributes() = std::move(kept);
    return root.AsXML();
  }
  auto var = std::make_unique<TXMLTag>();
  var->SetName("var");
  var->AddAttribute("name", kPasswordCheckVariable);
  var->AddAttribute("value", hash);
  variables->Children().Add(std::move(var));
  return root.AsXML();
}

// Without xml, the root gets the default name and no attributes. Every child except an existing
// fileinfos is copied in order. A new fileinfos list is added only when there are data files, so a
// package without any ends up with none even if its db.xml had one.
std::string PackageDatabase(const std::optional<std::string>& xml,
                            const std::vector<FileInfo>& fileInfos) {
  TXMLTag source;
  if (xml) source.Parse(*xml);
  TXMLTag root;
  root.SetName(source.Name().empty() ? kDefaultRootName : source.Name());
  root.Attributes().Append(source.Attributes());
  // The file information describes the files the build packs, so it replaces any written by hand.
  for (const TXMLTag& child : source.Children()) {
    if (child.Kind() == TXMLTagKind::xtElement && child.Name() == "fileinfos") continue;
    auto copy = std::make_unique<TXMLTag>();
    copy->Assign(child);
    root.Children().Add(std::move(copy));
  }
  if (!fileInfos.empty()) {
    auto list = std::make_unique<TXMLTag>();
    list->SetName("fileinfos");
    for (const FileInfo& info : fileInfos) {
      auto item = std::make_unique<TXMLTag>();
      item->SetName("fileinfo");
      // Attributes in the order the engine writes them.
      if (!info.fontName.empty()) item->AddAttribute("fontname", info.fontName);
      item->AddAttribute("name", info.name);
      // A size of 0, or an empty version or font name, leaves that attribute out.
      if (info.size != 0) item->AddAttribute("size", std::to_string(info.size));
      if (!info.version.empty()) item->AddAttribute("version", info.version);
      list->Children().Add(std::move(item));
    }
    root.Children().Add(std::move(list));
  }
  return root.AsXML();
}

std::string CheckStub(const std::string& path) {
  // The status and size limit are checked before the whole file is read, so an oversized engine is
  // never loaded into memory.
  const std::optional<host::HostFileInfo> status = host::HostFileStatus(path);
  if (!status) return "cannot read the engine '" + path + "': " + std::strerror(errno);
  if (!status->regular) return "the engine '" + path + "' is not a file";
  if (status->size > kSetupProgramSizeLimit) {
    return "the engine '" + path + "' has " + std::to_string(status->size) +
           " bytes, more than the " + std::to_string(kSetupProgramSizeLimit) +
           " a setup program may have: its package must start within the first " +
           std::to_string(kCabinetSearchLimit) + " bytes";
  }
  const auto bytes = host::ReadHostFile(path);
  if (!bytes) return "cannot read the engine '" + path + "'";
  const std::string_view image(*bytes);
  // An ELF engine for Linux, or a PE32 setup program for Windows (whose loader carries the mark).
  if (!(image.starts_with(kElfMagic) || image.starts_with(kPeMagic)) || (image.find(kEngineUsageMark) == std::string_view::npos &&
                                        image.find(kLoaderMark) == std::string_view::npos)) {
    return "'" + path + "' is not the tessaly-setup engine";
  }
  if (CarriesPackage(image)) {
    return "the engine '" + path + "' carries a package already";
  }
  // The engine takes the first scrambled cabinet signature in its file for its package's start.
  std::string scrambled(kCabinetSignature, kCabinetSignatureSize);
  // Each signature byte is scrambled with kScrambleByte, and any occurrence anywhere in the image
  // is refused.
  for (char& c : scrambled) c = static_cast<char>(c ^ kScrambleByte);
  if (image.find(scrambled) != std::string_view::npos) {
    return "the engine '" + path +
           "' holds the bytes of a scrambled cabinet signature, which the "
           "engine would take for its package";
  }
  return {};
}

namespace {

// Why a step of the build failed, where its result is a string too.
struct BuildProblem {
  std::string text;
};

// The carried files go after the project's own: the engine wants none of them before it installs.
std::string AddCarriedFiles(const std::vector<CarriedFile>& carried, std::vector<ProjectFile>& presetup) {
  for (const CarriedFile& file : carried) {
    // A presetup file of the same name wins over the carried one, which is then skipped without
    // being checked.
    const bool projectHasIt = std::any_of(presetup.begin(), presetup.end(), [&](const ProjectFile& own) {
      return host::AnsiSameText(own.cabinetName, file.name);
    });
    if (projectHasIt) continue;
    const std::optional<host::HostFileInfo> status = host::HostFileStatus(file.hostPath);
    if (!status || !status->regular) return "cannot read '" + file.hostPath + "' for " + file.name;
    // ProjectFile stores sizes in 32 bits, so larger files are refused before the cast below.
    if (status->size > 0xFFFFFFFFu) {
      return "'" + file.hostPath + "' is larger than the 4 GiB a package holds";
    }
    presetup.push_back(
        ProjectFile{file.hostPath, file.name, static_cast<uint32_t>(status->size), status->modified});
  }
  return {};
}

// The names the setup program and the packages get: a valid cabinet name for the setup program,
// and no package that would share its temporary folder.
std::string CheckPackageNames(const BuildOptions& options, const Project& project) {
  auto setupName = CabinetNameOf(options.setupName);
  if (auto* problem = std::get_if<1>(&setupName)) return "the setup program's name: " + *problem;
  // Starts at 1 because package 0 is the setup program itself. Each package name loses its last
  // four characters, so part.bin is compared as 'part' with the setup name.
  for (size_t i = 1; i < project.packages.size(); ++i) {
    const std::string& name = project.packages[i].fileName;
    if (host::AnsiSameText(name.substr(0, name.size() - 4), options.setupName)) {
      return "the package " + name + " would share its temporary folder with the setup program '" +
             options.setupName + "'; rename one of them";
    }
  }
  return {};
}

// The main database as the package carries it (with the password's check when there is one), and
// the terminal installer's entry in the main package's database when it is asked for.
std::variant<std::string, BuildProblem> PrepareDatabases(const BuildOptions& options, Project& project,
                                                         const std::string& mainPath) {
  std::string mainDatabase;
  try {
    // The check reads main.xml as written, before any password check value goes into it.
    if (std::string problem = CheckMainDatabase(project.mainXml, options.password.has_value());
        !problem.empty()) {
      return BuildProblem{problem};
    }
    mainDatabase =
        options.password ? WithPasswordCheck(project.mainXml, *options.password) : project.mainXml;
  } catch (const TXMLParserError& error) {
    return BuildProblem{mainPath + " does not parse: " + error.what()};
  }
  // A parse error in this block belongs to the main package's db.xml. The terminal installer's
  // entry is added first, so the wizard's call sees a database that already holds it.
  try {
    if (std::string problem = AddUiPlugin(project, kTerminalUiId, options.addTerminalUi,
                                          options.terminalUiLibrary, kTerminalUiFileName,
                                          "the terminal installer", "tessaly-terminal-ui");
        !problem.empty()) {
      return BuildProblem{problem};
    }
    if (std::string problem =
            AddUiPlugin(project, kWizardId, options.addWizard, options.wizardLibrary,
                        kWizardFileName, "the wizard", "tessaly-wizard of the windows preset");
        !problem.empty()) {
      return BuildProblem{problem};
    }
  } catch (const TXMLParserError& error) {
    return BuildProblem{"the main package's db.xml does not parse: " + std::string(error.what())};
  }
  return mainDatabase;
}

// Reports the percentage of all the project's file bytes packed so far, each time it changes, with
// the caption of the package being packed.
class PackProgress {
 public:
  // The total covers the presetup and data files of every package, after carried files and plug-in
  // libraries were added. It leaves out the generated databases.
  PackProgress(const BuildOptions& options, const Project& project) : options_(options) {
    for (const ProjectPackage& package : project.packages) {
      for (const ProjectFile& file : package.presetup) total_ += file.size;
      for (const ProjectFile& file : package.data) total_ += file.size;
    }
  }
  void StartPackage(const std::string& fileName) { caption_ = "Packing " + host::AnsiToUtf8(fileName); }
  void Add(uint64_t count) {
    done_ += count;
    // With a total of 400 and 150 bytes done, the percent is 37, and an empty project reports 100.
    // The starting -1 lets the first Add report when a callback is set.
    const int percent = total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
    if (percent != shownPercent_ && options_.progress) options_.progress(caption_, percent);
    shownPercent_ = percent;
  }

 private:
  const BuildOptions& options_;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  int shownPercent_ = -1;
  std::string caption_;
};

// What one package holds, in the order the engine reads it: the splash and presetup bitmaps first,
// the package's database (and the main database in the main package), the other presetup files,
// then the data files.
std::variant<PackageContent, BuildProblem> ContentOf(const ProjectPackage& package, std::string fileName,
                                                     bool isMain, const BuildOptions& options,
                                                     const std::string& mainDatabase, int64_t mainTime) {
  PackageContent content;
  content.fileName = std::move(fileName);
  std::string databaseText;
  try {
    databaseText = PackageDatabaseText(package);
  } catch (const TXMLParserError& parseError) {
    return BuildProblem{content.fileName + ": db.xml does not parse: " + parseError.what()};
  }
  std::vector<PackageEntry> leading, rest;
  for (const ProjectFile& file : package.presetup) {
    (host::AnsiSameText(file.cabinetName, "splash.bmp") || host::AnsiSameText(file.cabinetName, "presetup.bmp")
         ? leading
         : rest)
        .push_back(SourceEntry(file, options));
  }
  content.presetup = std::move(leading);
  // db.pdb in every package, and main.pdb in the main one, take main.xml's modification time.
  content.presetup.push_back(GeneratedEntry("db.pdb", EncryptProjectDatabase(databaseText), mainTime, options));
  if (isMain) {
    content.presetup.push_back(
        GeneratedEntry("main.pdb", EncryptProjectDatabase(mainDatabase), mainTime, options));
  }
  for (PackageEntry& entry : rest) content.presetup.push_back(std::move(entry));
  for (const ProjectFile& file : package.data) content.data.push_back(SourceEntry(file, options));
  return content;
}

// The setup program's file name: a Windows setup program is started by its name, which needs the
// ".exe" Windows runs.
std::string MainFileName(const BuildOptions& options) {
  const std::optional<std::string> stubStart = host::ReadHostFile(options.stubPath, 2);
  // Only the first two bytes are read; the stub counts as Windows when they are exactly the PE
  // magic. For such a stub, 'setup' becomes setup.exe and a name already ending in .exe is kept.
  const bool windowsStub = stubStart && *stubStart == kPeMagic;
  std::string name = options.setupName;
  if (windowsStub && !(name.size() > 4 && host::AnsiSameText(name.substr(name.size() - 4), ".exe"))) {
    name += ".exe";
  }
  return name;
}

PackageOptions PackageOptionsFor(const BuildOptions& options, bool isMain, PackProgress& progress) {
  PackageOptions packageOptions;
  packageOptions.outputFolder = options.outputFolder;
  // Only the main package is joined to the engine. It is always scrambled; the others are
  // scrambled only when scrambleXop asks.
  packageOptions.stubPath = isMain ? options.stubPath : std::string();
  packageOptions.scramble = isMain || options.scrambleXop;
  packageOptions.compression = options.compression;
  packageOptions.volumeSize = options.volumeSize;
  if (options.password) packageOptions.dataKey = CipherKey::FromText(*options.password);
  // Captures progress by reference; it lives in BuildProject through every WritePackage call that
  // uses these options.
  packageOptions.progress = [&progress](uint64_t count) { progress.Add(count); };
  return packageOptions;
}

// Every package is written before any output takes its place, so that a failed build leaves the
// outputs of an earlier one as they were.
std::variant<BuildResult, std::string> CommitOutputs(const std::vector<std::unique_ptr<OutputFile>>& outputs) {
  BuildResult result;
  // Commits in the packages' order and stops at the first failure with its reason. The result
  // lists the committed paths.
  for (const std::unique_ptr<OutputFile>& output : outputs) {
    if (!output->Commit()) return "cannot write '" + output->Path() + "': " + output->Error();
    result.files.push_back(output->Path());
  }
  return result;
}

}  // namespace

std::variant<BuildResult, std::string> BuildProject(const BuildOptions& options) {
  // Carried files are added before the checks and the database work, so the plug-in insertion and
  // the progress total both see them.
  auto read = ReadProject(options.projectFolder);
  if (auto* problem = std::get_if<std::string>(&read)) return *problem;
  Project& project = std::get<Project>(read);
  if (std::string problem = AddCarriedFiles(options.carriedFiles, project.packages.front().presetup);
      !problem.empty()) {
    return problem;
  }
  if (std::string problem = CheckStub(options.stubPath); !problem.empty()) return problem;
  if (std::string problem = CheckPackageNames(options, project); !problem.empty()) return problem;

  const std::string mainPath = (fs::path(options.projectFolder) / "main.xml").string();
  auto databases = PrepareDatabases(options, project, mainPath);
  if (auto* problem = std::get_if<BuildProblem>(&databases)) return problem->text;
  const std::string& mainDatabase = std::get<std::string>(databases);

  std::error_code error;
  // The error from create_directories is ignored; only whether a directory exists afterwards
  // decides.
  fs::create_directories(options.outputFolder, error);
  if (!fs::is_directory(options.outputFolder, error)) {
    return "cannot create the output folder '" + options.outputFolder + "'";
  }

  PackProgress progress(options, project);
  const std::string mainFileName = MainFileName(options);
  std::vector<std::unique_ptr<OutputFile>> outputs;
  const int64_t mainTime = ModifiedTime(mainPath);
  for (size_t i = 0; i < project.packages.size(); ++i) {
    const bool isMain = i == 0;
    // The main package, index 0, is named after the setup program; the others keep their own file
    // names.
    auto content = ContentOf(project.packages[i], isMain ? mainFileName : project.packages[i].fileName,
                             isMain, options, mainDatabase, mainTime);
    // Returning here drops the uncommitted outputs, which OutputFile leaves behind as nothing.
    if (auto* problem = std::get_if<BuildProblem>(&content)) return problem->text;
    progress.StartPackage(std::get<PackageContent>(content).fileName);
    if (std::string problem = WritePackage(std::get<PackageContent>(content),
                                           PackageOptionsFor(options, isMain, progress), outputs);
        !problem.empty()) {
      return problem;
    }
  }
  return CommitOutputs(outputs);
}

std::string EncryptFile(const std::string& input, const std::string& output,
                        std::string_view password) {
  HostFile in(std::fopen(input.c_str(), "rb"));
  if (!in) return "cannot read '" + input + "': " + std::strerror(errno);
  // The output stays a temporary until Commit, so an early return leaves no partial file.
  auto created = OutputFile::Create(output);
  if (auto* problem = std::get_if<std::string>(&created)) return *problem;
  OutputFile& out = *std::get<std::unique_ptr<OutputFile>>(created);
  CipherContext context;
  CipherInit(context, CipherKey::FromText(password));
  // Pieces of a whole number of cipher blocks keep the chain the reader runs over the file.
  std::vector<char> buffer(1 << 16);
  size_t filled = 0;
  for (;;) {
    // A short read before the end only adds to filled, and the loop reads again into the rest of
    // the buffer.
    const size_t count = std::fread(buffer.data() + filled, 1, buffer.size() - filled, in.get());
    filled += count;
    // A piece is enciphered once the buffer is full or a read returns 0. A 150000-byte file gives
    // pieces of 65536, 65536 and 18928 bytes, and one of exactly 131072 bytes ends with an empty
    // piece.
    if (filled == buffer.size() || count == 0) {
      auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
      CipherEncrypt(context, bytes, bytes, filled);
      if (!out.Write(std::string_view(buffer.data(), filled)))
        return "cannot write '" + output + "'";
      if (count == 0) break;
      filled = 0;
    }
  }
  CipherBurn(context);
  // A read error also ends the loop through count 0, so it is told apart from the end of the file
  // only here.
  if (std::ferror(in.get())) return "cannot read '" + input + "'";
  if (!out.Commit()) return "cannot write '" + output + "': " + out.Error();
  return {};
}

}  // namespace tessaly::builder
