/*
 * Checks a package file before installation. VerifyPackage first finds the file, asking plug-ins
 * for another folder while it is missing. It then reads the trailer that ends just before the
 * bytes following the last marker in the file's final window, and copies its sizes and flags into
 * the package. The package is accepted only when the file's size equals the size the trailer
 * expects, and TempPath is set only then. Every failure shows an error box and answers false.
 */
#include "packages/PackageContainer.h"

#include <algorithm>
#include <array>
#include <string>

#include "database/XOClasses.h"
#include "packages/PackageUi.h"
#include "support/ByteOrder.h"
#include "support/FileByteSource.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/PluginEvents.h"
#include "support/RunState.h"
#include "tessaly/plugin.h"

namespace tessaly {

namespace {

// The plug-ins write the folder into a buffer of MAX_PATH characters.
constexpr size_t kFolderBufferSize = 260;

constexpr std::string_view kNotFoundCaption = "File not found";
constexpr std::string_view kNotFoundText =
    "File \"%s\" was not found on your computer. Setup is unable to proceed.\rIf this problem "
    "persists contact the software vendor.";
constexpr std::string_view kInvalidCaption = "Invalid package";
constexpr std::string_view kInvalidText =
    "Invalid package size!\r\rPackage \"%s\" has been corrupted, installation impossible.";
constexpr std::string_view kDamagedText = "Package \"%s\" has been corrupted, installation impossible.";

// Only the first "%s" is replaced; each format here holds exactly one.
std::string Formatted(std::string_view format, std::string_view value) {
  const size_t hole = format.find("%s");
  return std::string(format.substr(0, hole)) + std::string(value) +
         std::string(format.substr(hole + 2));
}

// Asks the plug-ins for the folder holding `name`; empty when none knows.
std::optional<std::string> AskPluginsForFolder(std::string_view name, const std::string& folder) {
  // The buffer starts zeroed and takes at most 259 characters of the folder, so the text handed to
  // the plug-ins always ends in a zero.
  std::array<char, kFolderBufferSize> buffer{};
  std::copy_n(folder.begin(), std::min(folder.size(), buffer.size() - 1), buffer.begin());
  const std::string nameText(name);
  const intptr_t answer = CurrentPluginEvents().Broadcast(
      EV_GETPACKAGE, reinterpret_cast<intptr_t>(nameText.c_str()),
      reinterpret_cast<intptr_t>(buffer.data()), false);
  // A zero broadcast answer means no plug-in supplied a folder.
  if (answer == 0) return std::nullopt;
  buffer.back() = '\0';  // a plug-in that filled the whole buffer still gives a text
  return std::string(buffer.data());
}

}  // namespace

std::optional<size_t> FindLastPackageMarker(std::string_view window) {
  // The last marker is chosen, so earlier bytes in the window that happen to match the marker are
  // passed over.
  const size_t at = window.rfind(kPackageMarker);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

PackageTrailer DecodePackageTrailer(std::string_view bytes) {
  return PackageTrailer{LoadLe32(bytes, 0), LoadLe32(bytes, 4), LoadLe32(bytes, 8), LoadLe32(bytes, 12)};
}

std::optional<FoundTrailer> FindPackageTrailer(ByteSource& file) {
  const uint64_t size = file.Size();
  // The window is clamped to the file size, so a short file is searched whole from offset 0.
  const size_t windowSize = static_cast<size_t>(std::min(size, kMarkerSearchWindow));
  std::string window(windowSize, '\0');
  if (!file.ReadAt(size - windowSize, window.data(), window.size())) return std::nullopt;
  const std::optional<size_t> marker = FindLastPackageMarker(window);
  if (!marker) return std::nullopt;
  // Counts the bytes after the marker up to the end of the file: a window of W bytes with a marker
  // of L bytes at offset m leaves W - m - L bytes.
  const uint64_t tail = windowSize - *marker - kPackageMarker.size();
  // A file too small to hold the trailer before those tail bytes is rejected here, before an
  // offset below zero could be computed.
  if (size < kPackageTrailerSize + tail) return std::nullopt;
  std::string trailer(kPackageTrailerSize, '\0');
  if (!file.ReadAt(size - kPackageTrailerSize - tail, trailer.data(), trailer.size())) {
    return std::nullopt;
  }
  return FoundTrailer{DecodePackageTrailer(trailer), tail};
}

std::string PackageNotFoundText(std::string_view name) { return Formatted(kNotFoundText, name); }

std::string PackageDamagedText(std::string_view path) { return Formatted(kDamagedText, path); }

bool LocatePackage(std::string_view name, std::string& folder) {
  folder = AddBackslash(folder);
  // Each plug-in answer replaces the folder, and the loop goes on until the file exists there.
  while (!host::FileExists(folder + std::string(name))) {
    std::optional<std::string> answer = AskPluginsForFolder(name, folder);
    if (!answer) {
      // When no plug-in knows the folder, the whole run is flagged for abort, not just this
      // package.
      gRun.flags.AbortRequested = true;
      return false;
    }
    folder = AddBackslash(*answer);
  }
  return true;
}

// The file name and folder may change while locating, so the trailer is read from the updated
// FullFileName, and TempPath uses the name without its extension.
bool VerifyPackage(TxoPackage& package, PackageUi& ui) {
  const std::string name = ExtractFileName(package.FullFileName);
  std::string folder = ExtractFilePath(package.FullFileName);
  if (!LocatePackage(name, folder)) {
    ui.ErrorBoxCaption(kNotFoundCaption, Formatted(kNotFoundText, name));
    return false;
  }
  package.FullFileName = folder + name;
  package.SetFileName(ChangeFileExt(name, ""));

  std::optional<FoundTrailer> found;
  // The file is open only inside this statement; when it cannot be opened, found stays empty and
  // the size check fails.
  if (std::unique_ptr<FileByteSource> file = FileByteSource::Open(package.FullFileName)) {
    found = FindPackageTrailer(*file);
  }
  if (found) {
    package.PresetupSize = static_cast<int32_t>(found->trailer.presetupSize);
    package.DataSize = static_cast<int32_t>(found->trailer.dataSize);
    package.Flags = static_cast<int32_t>(found->trailer.flags);
  }
  // The size as the folder reports it, after the file was closed again.
  const int64_t size = FileSize(package.FullFileName);
  // A negative size from FileSize counts as a failure, like a missing trailer.
  if (found && size >= 0 && static_cast<uint64_t>(size) == found->ExpectedFileSize()) {
    package.TempPath = gRun.context.TempDir + package.FileName() + "\\";
    return true;
  }
  // One message covers a missing trailer, an unreadable file and a size that differs from the
  // trailer's.
  ui.ErrorBoxCaption(kInvalidCaption, Formatted(kInvalidText, package.FullFileName));
  return false;
}

}  // namespace tessaly
