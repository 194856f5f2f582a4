// What the installer's expressions see of the installation: variables, files, the registry, the
// project database, message boxes and the plug-ins.
//
// TxoEvaluator computes its operators and pure functions itself and asks this interface for
// everything else. The engine implements it over the project database and the host layer; tests
// give the evaluator a fake one. Lookups of missing objects answer "missing" (false, empty, -1),
// never with an exception; expansion may raise its own errors, which pass through the evaluator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class EvalEnvironment {
 public:
  virtual ~EvalEnvironment() = default;

  // Variables: the text with every %name% reference replaced by the variable's value and "||"
  // turned into CR LF, as the project database expands its texts.
  virtual std::string ExpandVars(std::string_view text) = 0;

  // Files, by Windows path.
  virtual bool FileExists(std::string_view path) = 0;  // a file, not a folder
  virtual bool DirExists(std::string_view path) = 0;
  // The fixed file version as "%d.%d.%d.%d"; empty when the file has no version resource.
  virtual std::optional<std::string> GetFileVersion(std::string_view path) = 0;
  // The last-write time as a local DOS date and time (date in the high word); empty when the file
  // is missing.
  virtual std::optional<uint32_t> FileAge(std::string_view path) = 0;
  // The size of the first directory entry matching the name (wildcards allowed, folders included);
  // -1 when none matches.
  virtual int64_t FileSize(std::string_view path) = 0;
  // Renames (moves) a file; false when it failed.
  virtual bool MoveFile(std::string_view from, std::string_view to) = 0;
  // Records a file that the installation created, so that uninstall removes it.
  virtual void LogInstalledFile(std::string_view path) = 0;

  // The registry, by registry path string ("HKLM\\SOFTWARE\\...").
  virtual bool RegPathKeyExists(std::string_view path) = 0;
  virtual bool RegPathValueExists(std::string_view path, std::string_view name) = 0;
  // The value in its text form; `fallback` when it is missing or of a type without one.
  virtual std::string RegPathReadText(std::string_view path, std::string_view name,
                                      std::string_view fallback) = 0;

  // The project database.
  virtual std::string ActiveInstallType() = 0;  // its ID, empty when none is active
  // A top-level feature with this ID (without regard to case) that is selected or partly selected
  // and whose condition holds.
  virtual bool FeatureEnabled(std::string_view featureId) = 0;

  // Whether the .NET runtime's in-process COM server can be created.
  virtual bool DotNetInstalled() = 0;

  // Shows a message box (style MB_*, platform/WindowsConstants.h) owned by the plug-ins' active
  // window and returns the answer (ID*).
  virtual int ShowMessageBox(std::string_view caption, std::string_view text, uint32_t style) = 0;

  // Sends EV_CALCFUNCTION to one plug-in with the address of a calculation record; the answer is
  // the address of a result text the plug-in allocated with CM_ALLOCMEM, or 0.
  virtual intptr_t SendCalcFunction(void* plugin, intptr_t record) = 0;
  // Releases a block allocated with CM_ALLOCMEM (CM_FREEMEM).
  virtual void FreePluginMemory(intptr_t block) = 0;
};

}  // namespace tessaly
