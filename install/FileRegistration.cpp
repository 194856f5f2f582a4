/*
 * Registers the fonts and COM servers that the file step has already put in the install actions.
 * RegisterFonts and RegisterServers each take a snapshot of the matching file actions, hand each
 * item to the plug-ins as a TessalyFileItem, skip any item a plug-in takes, and stop with an error
 * box at the first failure. InstallFont copies the extracted font into place: to its target,
 * beside a file that already holds the name, or over the file a registered font of that name uses.
 * It records a new file action, and only for a name not yet registered does it record and write
 * the Fonts value and announce the change.
 */
#include "install/FileRegistration.h"

#include <vector>

#include "database/Variables.h"
#include "tessaly/plugin.h"
#include "install/Actions.h"
#include "install/StepSupport.h"
#include "platform/Abi.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "support/FileCopy.h"
#include "support/FileNames.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/SystemUtils.h"
#include "support/UniqueName.h"

namespace tessaly {

namespace {

constexpr char kFontsKey9x[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts\\";
constexpr char kFontsKeyNT[] = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";
// Appended to a .ttf font's name when the bare name is not registered, and kept in the name that
// is then written.
constexpr char kTrueTypeSuffix[] = " (TrueType)";

// The file actions of one kind that the log held when the step began: the step appends its own.
std::vector<TInstallFile*> FileActions(TInstallActions& actions, bool TInstallFile::*kind) {
  std::vector<TInstallFile*> files;
  for (size_t i = 0; i < actions.Count(); ++i) {
    auto* file = dynamic_cast<TInstallFile*>(&actions.Items(i));
    // The pointer-to-member `kind` selects IsFont or IsServer; dynamic_cast passes over log
    // entries that are not file actions.
    if (file != nullptr && file->*kind) files.push_back(file);
  }
  return files;
}

void ShowError(const FileStepServices& services, const std::string& text) {
  CompleteFileServices(services).errorBox("Error", text);
}

}  // namespace

std::string FontsKey() {
  return IsWindows9x() ? kFontsKey9x : kFontsKeyNT;
}

bool InstallFont(TxoMainDatabase& database, TInstallActions& actions, const FileStepServices& given,
                 std::string fontName, std::string_view copySource, std::string target, bool log) {
  const FileStepServices services = CompleteFileServices(given);
  const std::string key = FontsKey();
  // Example: "Foo" with target "x.ttf" is looked up first as "Foo", then as "Foo (TrueType)"; if
  // neither exists, the name stays "Foo (TrueType)".
  bool registered = RegPathValueExists(key, fontName);
  if (!registered && host::AnsiSameText(ExtractFileExt(target), ".ttf")) {
    fontName += kTrueTypeSuffix;
    registered = RegPathValueExists(key, fontName);
  }
  const std::string fontsFolder = AddBackslash(GetVar(&database, "Fonts", ""));
  if (registered) {
    target = RegPathReadText(key, fontName, "");
    // A registered value may hold only a file name, for example "a.ttf", which becomes the Fonts
    // folder followed by "a.ttf".
    if (ExtractFilePath(target).empty()) target = fontsFolder + target;
  } else if (host::FileExists(target)) {
    // Another font's file holds the name: this one goes beside it.
    const std::string folder = ExtractFilePath(target);
    const std::string extension = ExtractFileExt(target);
    const std::string name = ExtractFileName(target);
    // For "C:\F\a.ttf", UniqueName is given the folder "C:\F\", the base "a" and the extension
    // ".ttf".
    target = folder + UniqueName(folder, name.substr(0, name.size() - extension.size()), extension, true);
  }

  TxoFlags flags{TxoFlag::flRegFont};
  if (!log) flags.Include(TxoFlag::flDontLog);
  // Recorded before AddFile and the write, so rollback can take a new value away; an existing
  // value is left unrecorded.
  if (!registered) RecordRegistryValue(actions, key, fontName);
  TInstallFile& file = actions.AddFile(target, flags, true);
  file.FontName = fontName;
  if (file.BackupFailed) return false;
  // When a replacement is pending, the copy goes to the file action's temporary name, and an empty
  // temporary name counts as failure.
  const std::string copyTo = file.ReplacePending ? file.TmpFileName : target;
  if (copyTo.empty() || !CopyFileSimple(copySource, copyTo)) return false;
  if (registered) {
    // An already registered name keeps its value and resource; this action adds no uninstall
    // entry.
    file.Log = false;
    return true;
  }
  if (!services.addFontResource(target)) return false;
  const bool inFontsFolder = host::AnsiSameText(ExtractFilePath(target), fontsFolder);
  RegPathWriteString(key, fontName, inFontsFolder ? ExtractFileName(target) : target);
  CompleteServices(actions.Services).fontsChanged();
  return true;
}

bool RegisterFonts(TxoMainDatabase& database, TInstallActions& actions, const FileStepServices& services) {
  for (TInstallFile* font : FileActions(actions, &TInstallFile::IsFont)) {
    // A font the removal pass took away has nothing waiting to be put in place.
    if (font->TmpFileName.empty()) continue;
    const std::string fileName = font->FileName();
    // The record points into `fileName`, which lives until the end of the iteration; size, time
    // and attributes are left at zero.
    const TessalyFileItem record{reinterpret_cast<tessaly_address_t>(fileName.c_str()), 0, 0, 0,
                                 TESSALY_FILE_ITEM_INSTALL};
    // A font that a plug-in takes is neither installed nor reported through ItemProcessed.
    if (PluginTakesItem(ItemStep::kFonts, &record)) continue;
    if (!InstallFont(database, actions, services, font->FontName, font->TmpFileName, fileName, font->Log)) {
      ShowError(services, "Cannot register font \"" + font->FontName + "\".");
      return false;
    }
    font->Log = false;  // the file action InstallFont made carries the uninstall entries
    ItemProcessed(ItemStep::kFonts, &record);
  }
  return true;
}

bool RegisterServers(TInstallActions& actions, const FileStepServices& given) {
  const FileStepServices services = CompleteFileServices(given);
  for (TInstallFile* server : FileActions(actions, &TInstallFile::IsServer)) {
    // A server the removal pass deleted was unregistered then, and is not registered again.
    if (!host::FileExists(server->FileName()) && !server->ReplacePending) continue;
    const std::string fileName = server->FileName();
    const TessalyFileItem record{reinterpret_cast<tessaly_address_t>(fileName.c_str()), 0, 0, 0,
                                 TESSALY_FILE_ITEM_INSTALL};
    // As with fonts, a server that a plug-in takes gets no registration and no ItemProcessed
    // event.
    if (PluginTakesItem(ItemStep::kServers, &record)) continue;
    if (!services.registerServer(fileName)) {
      ShowError(services, "Cannot register \"" + fileName + "\".");
      return false;
    }
    ItemProcessed(ItemStep::kServers, &record);
  }
  return true;
}

}  // namespace tessaly
