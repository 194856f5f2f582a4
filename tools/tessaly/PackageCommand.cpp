// tessaly package: what a package holds, and its files extracted, through the same unpacker
// library the setup programs carry.
//
// The toolbox carries the unpacker's bytes itself (the very library the build puts into the
// engine), writes them into a private temporary folder and loads them through TxoUnpacker, so the
// command works wherever the toolbox is installed and reads packages exactly as the engine does.
// Paths reach the library through a throwaway machine in the same folder, whose drive Z: is the
// host's root; the user's own machine is never opened.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/PackageContainer.h"
#include "packages/TxoUnpacker.h"
#include "packages/unpack/UnpackInternal.h"
#include "platform/EmbeddedFile.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/TerminalProgress.h"
#include "support/PEVersion.h"
#include "tools/tessaly/CommandSupport.h"
#include "tools/tessaly/Commands.h"

// Embeds the unpacker library file. The two symbols declared below mark its first byte and the
// byte after its last, and Workspace writes out the bytes between them.
TESSALY_EMBED(tessaly_tool_unpack, TESSALY_UNPACK_FILE);

extern "C" {
extern const char tessaly_tool_unpack_begin[];
extern const char tessaly_tool_unpack_end[];
}

namespace tessaly::tools {

namespace {

namespace fs = std::filesystem;

// The help text RunPackage prints for --help and hands to ReportUsageError with each usage
// problem.
constexpr char kUsage[] =
    "Usage: tessaly package info FILE\n"
    "       tessaly package list FILE\n"
    "       tessaly package extract FILE [-o DIR] [--password TEXT]\n"
    "\n"
    "Reads a package: a setup program with its appended main package, or a .xop file (and the\n"
    "later cabinets of its set, which lie beside it).\n"
    "\n"
    "  info     the trailer (recorded sizes and flags), the cabinets of the set with their folders,\n"
    "           and every file with its size and folder, as the cabinet headers list them\n"
    "  list     the files the engine is offered, in cabinet order: size, date and time, name\n"
    "  extract  writes every file below DIR (default: the current folder), with its time and\n"
    "           attributes; the files below \"data\\\" of a password-protected installation need\n"
    "           --password. A progress bar is shown when stderr is a terminal.\n"
    "\n"
    "Names that would leave DIR (absolute, with a drive, or climbing with \"..\") make the\n"
    "cabinet refused before anything of it is written.\n"
    "Exit status: 0 success, 1 not a package, damaged or incomplete (or a wrong password),\n"
    "2 usage error.\n";

// The trailer flag that tells every reader of the package (describe, list, extract) to treat its
// cabinets as scrambled.
constexpr uint32_t kScrambledFlag = kPackageScrambled;

int Usage(const std::string& problem) { return ReportUsageError("package", problem, kUsage); }
int Failure(const std::string& message) { return ReportFailure("package", message); }

// The trailer's recorded fields, together with the file's size and where the marker ends, which
// together let Info compare the recorded size with the file.
struct Trailer {
  uint64_t fileSize = 0;
  // Taken as the file size minus the bytes FindPackageTrailer reports after the marker.
  uint64_t markerEnd = 0;  // offset just after the marker
  uint32_t packageSize = 0;
  uint32_t presetupSize = 0;
  uint32_t dataSize = 0;
  uint32_t flags = 0;
  // The test holds exactly when packageSize equals markerEnd. With 1000 bytes in the file and the
  // marker ending at 990, the sum is packageSize + 10, so only a recorded 990 matches.
  bool SizeMatches() const { return uint64_t{packageSize} + (fileSize - markerEnd) == fileSize; }
};

// The package file read through the host's own paths (the machine is not open yet).
class HostFileBytes final : public ByteSource {
 public:
  // Opening at the end makes tellg give the file's size. A file that cannot be opened gives -1, so
  // it reads as not opened with size 0.
  explicit HostFileBytes(const std::string& path) : file_(path, std::ios::binary | std::ios::ate) {
    const std::streamoff end = file_ ? static_cast<std::streamoff>(file_.tellg()) : -1;
    opened_ = end >= 0;
    if (opened_) size_ = static_cast<uint64_t>(end);
  }
  bool Opened() const { return opened_; }
  uint64_t Size() const override { return size_; }
  // The bound is written as size > size_ - offset rather than offset + size > size_, so a huge
  // size cannot wrap around. With size_ 100 and offset 90, reads of at most 10 bytes pass.
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
    if (offset > size_ || size > size_ - offset) return false;
    // A read that hit the end leaves eof and fail set, and seekg would then fail. Clearing first
    // keeps each read independent of the one before.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(file_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size)));
  }

 private:
  std::ifstream file_;
  bool opened_ = false;
  uint64_t size_ = 0;
};

// The trailer as the engine finds it: the marker nearest the end within the file's last 65536 bytes.
std::optional<Trailer> ReadTrailer(const std::string& path) {
  // The trailer is read through the host path, since no machine is open yet.
  HostFileBytes file(path);
  if (!file.Opened()) return std::nullopt;
  const std::optional<FoundTrailer> found = FindPackageTrailer(file);
  if (!found) return std::nullopt;
  Trailer trailer;
  trailer.fileSize = file.Size();
  // tail counts the bytes from the marker's end to the file's end. With a 5000-byte file and a
  // tail of 40, the marker ends at 4960.
  trailer.markerEnd = file.Size() - found->tail;
  trailer.packageSize = found->trailer.packageSize;
  trailer.presetupSize = found->trailer.presetupSize;
  trailer.dataSize = found->trailer.dataSize;
  trailer.flags = found->trailer.flags;
  return trailer;
}

// The private folder with the unpacker library and the throwaway machine; removed at the end.
class Workspace {
 public:
  // Any failing step returns early with ready_ false. folder_ is set only after mkdtemp succeeds,
  // so the destructor removes only a folder this object created.
  Workspace() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX of the pattern in place, which is why the pattern is
    // built in a writable string.
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/tessaly-package-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::string_view library(tessaly_tool_unpack_begin,
                                   static_cast<size_t>(tessaly_tool_unpack_end - tessaly_tool_unpack_begin));
    if (!WriteLibrary(library)) return;
    // The machine lives inside the temporary folder. The workspace is ready only once it has
    // opened.
    ready_ = host::OpenMachine(folder_ + "/machine").ok();
  }
  // The machine is closed before the folder is removed, because the machine's files lie inside it.
  // Removal errors are ignored.
  ~Workspace() {
    if (host::IsMachineOpen()) static_cast<void>(host::CloseMachine());
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  bool ready() const { return ready_; }
  // Given in the machine's Windows form, because TxoUnpacker loads the library inside the machine.
  std::string LibraryPath() const { return host::WindowsPathFromHost(folder_ + "/unpack.dll"); }

 private:
  // fclose is checked as well, since buffered bytes may fail to reach the file only at closing.
  bool WriteLibrary(std::string_view bytes) {
    std::FILE* file = std::fopen((folder_ + "/unpack.dll").c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
  }

  std::string folder_;
  bool ready_ = false;
};

// If the path cannot be made absolute, it is kept as given. Otherwise it is normalised, so
// "a/./b/../c" becomes "a/c".
std::string Absolute(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// A DOS date-time holds the date in the high 16 bits (years since 1980 in bits 9-15, month in 5-8,
// day in 0-4). It holds the time in the low 16 bits (hours in 11-15, minutes in 5-10, seconds
// halved in 0-4). A clock value of 25541 prints as 12:30:10.
std::string DosText(host::FileTime time) {
  const uint32_t dos = host::FileTimeToLocalDosDateTime(time);
  const unsigned date = dos >> 16, clock = dos & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980, (date >> 5) & 15,
                date & 31, clock >> 11, (clock >> 5) & 63, (clock & 31) * 2);
  return text;
}

// Only the low four bits are the cabinet compression type. The higher bits carry the Quantum or
// LZX parameters, so they are masked off before the switch.
const char* CompressionName(unsigned compression) {
  switch (compression & 0x0F) {
    case 0: return "stored";
    case 1: return "MSZIP";
    case 2: return "Quantum";
    case 3: return "LZX";
    default: return "unknown";
  }
}

// ------------------------------------------------------------------------------------------------
// info

struct Listing {
  std::string cabinetLine;
  // One line per folder of the current cabinet, filled by OnFolder.
  std::vector<std::string> folders;
  // One formatted line per file, filled by OnFile. Info gathers these across the whole set.
  std::vector<std::string> files;
  // The next cabinet's name. Empty means this cabinet is the set's last.
  std::string next;
  // Zero-based. Info prints it plus one.
  unsigned setIndex = 0;
  int64_t offset = 0;
};

// A null next name is stored as empty, which Info reads as the end of the set.
void OnCabinet(void* context, unsigned setIndex, int64_t offset, const char* next) {
  auto& listing = *static_cast<Listing*>(context);
  listing.setIndex = setIndex;
  listing.offset = offset;
  listing.next = next != nullptr ? next : "";
}

void OnFolder(void* context, unsigned index, unsigned compression, unsigned blocks) {
  auto& listing = *static_cast<Listing*>(context);
  listing.folders.push_back("folder " + std::to_string(index) + ": " + CompressionName(compression) + ", " +
                            std::to_string(blocks) + " blocks");
}

// 0xFFFD, 0xFFFE and 0xFFFF are the cabinet format's markers for a file continued from the
// previous cabinet, continued into the next, or both.
void OnFile(void* context, const char* name, uint32_t size, unsigned folder) {
  auto& listing = *static_cast<Listing*>(context);
  std::string where;
  switch (folder) {
    case 0xFFFD: where = "from previous"; break;
    case 0xFFFE: where = "to next"; break;
    case 0xFFFF: where = "across"; break;
    default: where = std::to_string(folder);
  }
  char line[64];
  // The fixed columns (12 + 2 + 13 + 2) fit the buffer. The name is appended afterwards, so a long
  // name is never cut short.
  std::snprintf(line, sizeof line, "%12" PRIu32 "  %-13s  ", size, where.c_str());
  listing.files.push_back(line + std::string(name));
}

// Walks the set one cabinet at a time, following each cabinet's next name within the package's
// folder. The whole listing is printed even when a cabinet fails, and only then is the failure
// returned.
int Info(const std::string& path, const Trailer& trailer) {
  std::printf("Package:        %s\n", path.c_str());
  std::printf("File size:      %" PRIu64 " bytes\n", trailer.fileSize);
  std::printf("Package size:   %" PRIu32 " bytes recorded (%s), %" PRIu64 " bytes after the marker\n",
              trailer.packageSize, trailer.SizeMatches() ? "matches" : "DOES NOT MATCH",
              trailer.fileSize - trailer.markerEnd);
  std::printf("Presetup size:  %" PRIu32 " bytes\n", trailer.presetupSize);
  std::printf("Data size:      %" PRIu32 " bytes\n", trailer.dataSize);
  std::printf("Flags:          0x%" PRIx32 "%s\n", trailer.flags,
              (trailer.flags & kScrambledFlag) ? " (scrambled)" : "");
  const bool scrambled = (trailer.flags & kScrambledFlag) != 0;
  const fs::path folder = fs::path(path).parent_path();
  std::string cabinet = path;
  std::vector<std::string> files;
  bool complete = true;
  std::printf("Cabinets:\n");
  // The cap bounds the walk if next names ever lead round in a circle.
  for (unsigned count = 0; count < 65536; ++count) {
    Listing listing;
    const unpack_cabinet_visitor visitor{&listing, OnCabinet, OnFolder, OnFile};
    if (unpack_cabinet_describe(cabinet.c_str(), scrambled ? 1 : 0, &visitor) != MSPACK_ERR_OK) {
      // A missing file and an unreadable one are told apart so the report says which.
      std::printf("  %s: %s\n", fs::path(cabinet).filename().c_str(),
                  fs::exists(cabinet) ? "not a readable cabinet" : "missing");
      complete = false;
      break;
    }
    std::printf("  %s: cabinet %u of the set at offset %" PRId64 ", %zu files\n",
                fs::path(cabinet).filename().c_str(), listing.setIndex + 1, listing.offset, listing.files.size());
    for (const std::string& line : listing.folders) std::printf("    %s\n", line.c_str());
    files.insert(files.end(), listing.files.begin(), listing.files.end());
    if (listing.next.empty()) break;
    // The next name is checked before it is joined to the folder, so a cabinet cannot direct the
    // walk to a file outside the package's folder.
    if (!unpack_cabinet_name_is_safe(listing.next.c_str())) {
      std::printf("  next cabinet \"%s\" is not a name in this folder\n", listing.next.c_str());
      complete = false;
      break;
    }
    cabinet = (folder / listing.next).string();
  }
  std::printf("Files:\n  %12s  %-13s  %s\n", "size", "folder", "name");
  for (const std::string& line : files) std::printf("  %s\n", line.c_str());
  // A broken set is reported before a size mismatch. The size test only decides the exit status
  // once every cabinet was read.
  if (!complete) return Failure("the package's cabinets cannot all be read");
  return trailer.SizeMatches() ? kExitOk : Failure("the package's size differs from the recorded size");
}

// ------------------------------------------------------------------------------------------------
// list and extract

int List(const std::string& path, const Trailer& trailer, const Workspace& workspace) {
  // The package path is turned into the machine's Windows form, since the library reads it inside
  // the machine.
  TxoUnpacker unpacker(host::WindowsPathFromHost(path), (trailer.flags & kScrambledFlag) != 0,
                       workspace.LibraryPath());
  std::string lines;
  // Every file is answered with kUnpackSkip, so the set is only enumerated and nothing is written.
  const bool read = unpacker.Enumerate([&](std::string_view name, int32_t size, int32_t, host::FileTime time,
                                           std::string&) {
    char head[64];
    std::snprintf(head, sizeof head, "%12" PRId32 "  %s  ", size, DosText(time).c_str());
    lines += head;
    lines += name;
    lines += '\n';
    return kUnpackSkip;
  });
  // The lines are gathered and written at once, even when the enumeration failed part way.
  WriteStandardOutput(lines);
  return read ? kExitOk : Failure("the package's cabinets cannot all be read");
}

// Extracts the files of one pass (the presetup part without the key, the data with it).
class Extraction {
 public:
  // One object serves both passes, so the file count and progress add up across them. total is the
  // recorded presetup plus data size.
  Extraction(const std::string& outputFolder, uint64_t total) : outputFolder_(outputFolder), total_(total) {}

  // Which files a pass takes: all of them, the presetup part (which comes first) or the data.
  enum class Part { kAll, kPresetup, kData };

  bool Run(const std::string& package, bool scrambled, const std::string& library, Part part,
           const std::string& password) {
    TxoUnpacker unpacker(host::WindowsPathFromHost(package), scrambled, library);
    unpacker.SetPassword(password);
    return unpacker.Enumerate(
        [&](std::string_view name, int32_t, int32_t, host::FileTime, std::string& out) {
          // The "data\" prefix is compared without regard to case.
          const bool isData = name.size() >= 5 && strncasecmp(name.data(), "data\\", 5) == 0;
          // Because the presetup files come first, the first data file ends a presetup pass.
          if (part == Part::kPresetup && isData) return kUnpackStop;
          if (part == Part::kData && !isData) return kUnpackSkip;
          std::string relative(name);
          // Archive names use backslashes. The host path needs slashes for each level to become a
          // folder.
          for (char& c : relative) c = c == '\\' ? '/' : c;
          const fs::path target = fs::path(outputFolder_) / relative;
          std::error_code error;
          fs::create_directories(target.parent_path(), error);
          if (error) {
            // Recording the problem lets Extract report it in preference to the generic extraction
            // failure.
            problem_ = "cannot create " + target.parent_path().string() + ": " + error.message();
            return kUnpackStop;
          }
          // The target is returned in Windows form, because the library writes it through the
          // machine.
          out = host::WindowsPathFromHost(target.string());
          return kUnpackExtract;
        },
        [&](std::string_view, int32_t, int32_t, host::FileTime, std::string_view) {
          ++files_;
          return kUnpackContinue;
        },
        [&](std::string_view name, std::string_view, int32_t, int32_t chunk, int32_t) {
          done_ += static_cast<uint64_t>(chunk);
          const int percent = total_ > 0 ? static_cast<int>(std::min<uint64_t>(done_ * 100 / total_, 100)) : 0;
          progress_.Show(std::string(name), percent);
          return kUnpackContinue;
        });
  }

  void Finish() { progress_.Finish(); }
  const std::string& problem() const { return problem_; }
  unsigned files() const { return files_; }

 private:
  std::string outputFolder_;
  uint64_t total_;
  uint64_t done_ = 0;
  unsigned files_ = 0;
  std::string problem_;
  host::TerminalProgress progress_;
};

int Extract(const std::string& path, const Trailer& trailer, const Workspace& workspace,
            const std::string& outputFolder, const std::string& password) {
  std::error_code error;
  // The output folder is created up front. An existing path that is not a folder is refused too.
  fs::create_directories(outputFolder, error);
  if (error || !fs::is_directory(outputFolder)) return Failure("cannot create the folder " + outputFolder);
  Extraction extraction(outputFolder, uint64_t{trailer.presetupSize} + trailer.dataSize);
  const bool scrambled = (trailer.flags & kScrambledFlag) != 0;
  // Only the data are enciphered, as one chain: with a password the presetup part is taken without
  // the key first, as the engine prepares a package, then the data with it.
  using Part = Extraction::Part;
  const std::string library = workspace.LibraryPath();
  // Without a password, one kAll pass takes everything with no key. With a password, this pass
  // takes only the presetup part.
  const bool presetup = extraction.Run(path, scrambled, library, password.empty() ? Part::kAll : Part::kPresetup, "");
  // The data pass runs only after a clean presetup pass. Without a password, data counts as done.
  const bool data = presetup && extraction.problem().empty() &&
                    (password.empty() || extraction.Run(path, scrambled, library, Part::kData, password));
  extraction.Finish();
  // A problem recorded by the callback, such as a folder that cannot be created, is reported in
  // preference to the generic messages below.
  if (!extraction.problem().empty()) return Failure(extraction.problem());
  if (!presetup) {
    return Failure(password.empty()
                       ? "the package's files cannot be extracted: damaged, incomplete, or enciphered (give --password)"
                       : "the package's presetup files cannot be extracted: damaged or incomplete");
  }
  if (!data) return Failure("the data files cannot be extracted: damaged, incomplete, or a wrong password");
  std::fprintf(stderr, "%u files extracted to %s\n", extraction.files(), outputFolder.c_str());
  return kExitOk;
}

}  // namespace

int RunPackage(Arguments args) {
  if (WantsHelp(args)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (args.empty()) return Usage("no action given");
  const std::string& action = args[0];
  if (action != "info" && action != "list" && action != "extract") return Usage("unknown action '" + action + "'");
  std::string file, outputFolder = ".", password;
  bool outputGiven = false, passwordGiven = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The options belong to extract alone. With info or list, "-o" falls through to the
    // unknown-option refusal.
    const bool takesValue = action == "extract" && (arg == "-o" || arg == "--output" || arg == "--password");
    if (takesValue) {
      if (i + 1 >= args.size()) return Usage(arg + " needs a value");
      (arg == "--password" ? password : outputFolder) = args[++i];
      (arg == "--password" ? passwordGiven : outputGiven) = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else if (file.empty()) {
      file = arg;
    } else {
      return Usage("more than one FILE given");
    }
  }
  static_cast<void>(outputGiven);
  static_cast<void>(passwordGiven);
  if (file.empty()) return Usage("no FILE given");
  // The path is made absolute before any machine exists, so it does not depend on the machine's
  // current folder.
  const std::string path = Absolute(file);
  if (!fs::is_regular_file(path)) return Failure("'" + file + "' is not a file");
  const std::optional<Trailer> trailer = ReadTrailer(path);
  // All three actions need the trailer. info needs nothing more, so it runs without preparing a
  // workspace.
  if (!trailer) return Failure("'" + file + "' is not a package: no \"XOPEND\" trailer in its last 65536 bytes");
  if (action == "info") return Info(path, *trailer);
  // The workspace is made only for list and extract. Its destructor removes the temporary folder
  // on every return below.
  Workspace workspace;
  if (!workspace.ready()) return Failure("cannot prepare the unpacker in a temporary folder");
  if (action == "list") return List(path, *trailer, workspace);
  // The output folder is made absolute as well, before it is turned into Windows paths during
  // extraction.
  return Extract(path, *trailer, workspace, Absolute(outputFolder), password);
}

}  // namespace tessaly::tools
