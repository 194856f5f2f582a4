// The sequence's view of the project database: the silent settings, the variables, the database's
// own settings, and the selection of install type, features, components and packages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class DatabasePhases {
 public:
  // The database's folders for fonts, assemblies and backups inside a fresh TempDir.
  virtual void SetTemporaryFolders(const std::string& fonts, const std::string& assemblies,
                                   const std::string& backups) = 0;

  // --- Silent settings and variables.
  // Loads the silent-settings file (root "silentsettings"); a missing file or another root leaves
  // them empty. A file that is not well-formed raises the parser's error.
  virtual void LoadSilentSettings(const std::string& path) = 0;
  // Each silent-settings variable whose condition holds sets the database variable of its name.
  virtual void ApplySilentVariables() = 0;
  // The built-in variables, the engine's own variables, then the environment.
  virtual void InitVariables() = 0;
  virtual std::string GetVar(std::string_view name, std::string_view fallback) = 0;
  virtual void SetVar(std::string_view name, std::string_view value) = 0;
  virtual bool GetVarBool(std::string_view name, bool fallback) = 0;
  virtual void SetVarBool(std::string_view name, bool value) = 0;
  virtual std::string ExpandVars(std::string_view text) = 0;

  // --- The project database.
  virtual bool RebootOnFinish() = 0;
  virtual void SetRebootOnFinish(bool value) = 0;
  // Empties the variables, then reads package 0's "main.pdb" and merges it into the database.
  // Raises decryption and parser errors.
  virtual void LoadProjectDatabase() = 0;
  virtual void FreeProjectDatabase() = 0;

  // --- Selection.
  // Neither repair nor resume: the default install type, or every top-level feature.
  virtual void SelectInitialInstallType() = 0;
  // Repair and resume: the saved install type becomes the active one, nothing else changes.
  virtual void ActivateSavedInstallType() = 0;
  // Repair: every feature named in the silent settings (and found) is selected.
  virtual void SelectSilentSettingsFeatures() = 0;
  // Marks the components the selection needs; the ID of a listed component that the database
  // lacks, when there is one.
  virtual std::optional<std::string> MarkSelectedComponents() = 0;
  // Drops unselected components, gives the rest their package and marks those packages needed,
  // then drops unneeded packages (never package 0); the name of a package the database lacks.
  virtual std::optional<std::string> AssignComponentPackages() = 0;
  // Gives each component the full content its package's own database carries for it.
  virtual void MergePackageComponents() = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~DatabasePhases() = default;
};

}  // namespace tessaly
