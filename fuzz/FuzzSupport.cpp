/*
 * Gives the fuzz targets a shared scratch Wine machine, made once per process in a fresh temporary
 * folder and removed at exit, plus input splitting and a failure that aborts. Folder holds the
 * machine's path; it stays empty until OpenScratchMachine runs, so ScratchFolder gives "" before
 * that.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Machine.h"

namespace tessaly::fuzz {

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

void RemoveScratchFolder() {
  // An empty path means no machine was opened, so there is nothing to close or delete.
  if (Folder().empty()) return;
  (void)host::CloseMachine();
  std::error_code ignored;
  // remove_all removes the drive links themselves, never what they point to.
  std::filesystem::remove_all(Folder(), ignored);
}

std::string MakeTemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // With TMPDIR unset or empty this is "/tmp/tessaly-fuzz-XXXXXX"; mkdtemp replaces the X's in
  // place.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tessaly-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary folder");
  return pattern;
}

}  // namespace

void OpenScratchMachine() {
  if (!Folder().empty()) return;
  const std::string base = MakeTemporaryFolder();
  // The machine lies one level below the created folder, so the exit handler removes it and then
  // its parent.
  Folder() = base + "/machine";
  std::atexit([] {
    RemoveScratchFolder();
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(Folder()).parent_path(), ignored);
  });
  if (::setenv("WINEPREFIX", Folder().c_str(), 1) != 0) Fail("cannot set WINEPREFIX");
  // Message boxes answer with their default button instead of waiting for a terminal.
  if (::setenv("TESSALY_MSGBOX_ANSWERS", "", 1) != 0) Fail("cannot set TESSALY_MSGBOX_ANSWERS");
  if (host::Status opened = host::OpenMachine(Folder()); !opened) Fail(opened.message());
  const std::string zDrive = Folder() + "/dosdevices/z:";
  // Both the unlink and the drive lookup must succeed, leaving no Z: drive, or the run fails.
  if (::unlink(zDrive.c_str()) != 0 || !host::DriveTarget('Z').empty()) Fail("cannot remove the Z: drive");
}

const std::string& ScratchFolder() { return Folder(); }

// Always yields at least one part: n separators give n+1 parts, so "a\0\0" gives "a", "", "".
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

void Fail(std::string_view what) {
  // Written whole: what a check shows may hold NUL bytes.
  std::fputs("fuzz target: ", stderr);
  std::fwrite(what.data(), 1, what.size(), stderr);
  std::fputs("\n", stderr);
  std::abort();
}

}  // namespace tessaly::fuzz
