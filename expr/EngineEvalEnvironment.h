// The installation as the engine's expressions see it: the project database's variables and
// selection, and the machine's files, registry and message boxes.
//
// Two services belong to subsystems that plug in later: the uninstall log (the install action log
// implements UninstallLogWriter) and the plug-ins (the plug-in host implements EvalPluginHost).
// Until one is connected, a file that RenameFile should record is not recorded anywhere, no
// plug-in computes a function, and message boxes have no owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/XMLObject.h"
#include "expr/EvalEnvironment.h"
#include "platform/Handles.h"

namespace tessaly {

class TxoMainDatabase;

// The uninstall log, as the expressions add to it.
class UninstallLogWriter {
 public:
  virtual ~UninstallLogWriter() = default;
  // Enters key=value in the section the code selects (0 "CopyFiles": files uninstall removes).
  virtual void WriteEntry(int code, std::string_view key, std::string_view value) = 0;
};

inline constexpr int kUninstallCopyFiles = 0;

// What the expressions need of the plug-ins.
class EvalPluginHost {
 public:
  virtual ~EvalPluginHost() = default;
  // Sends EV_CALCFUNCTION to the plug-in alone; its answer (a CM_ALLOCMEM block or 0).
  virtual intptr_t SendCalcFunction(void* plugin, intptr_t record) = 0;
  // Releases a CM_ALLOCMEM block (CM_FREEMEM).
  virtual void FreeMemory(intptr_t block) = 0;
  // The plug-ins' answer to "CM_GETACTIVEWINDOW": the window that owns the engine's message
  // boxes, 0 when none answers.
  virtual host::WindowHandle ActiveWindow() = 0;
};

class EngineEvalEnvironment final : public EvalEnvironment {
 public:
  // The project database is the one `database` holds at each call (the run may replace it); it
  // must outlive the environment.
  explicit EngineEvalEnvironment(const TXMLObjectPtr<TxoMainDatabase>& database)
      : database_(database) {}

  // Connects (or, with null, disconnects) the services of later subsystems; not owned.
  void SetUninstallLog(UninstallLogWriter* log) { uninstallLog_ = log; }
  void SetPluginHost(EvalPluginHost* plugins) { plugins_ = plugins; }

  std::string ExpandVars(std::string_view text) override;

  bool FileExists(std::string_view path) override;
  bool DirExists(std::string_view path) override;
  std::optional<std::string> GetFileVersion(std::string_view path) override;
  std::optional<uint32_t> FileAge(std::string_view path) override;
  int64_t FileSize(std::string_view path) override;
  bool MoveFile(std::string_view from, std::string_view to) override;
  void LogInstalledFile(std::string_view path) override;

  bool RegPathKeyExists(std::string_view path) override;
  bool RegPathValueExists(std::string_view path, std::string_view name) override;
  std::string RegPathReadText(std::string_view path, std::string_view name,
                              std::string_view fallback) override;

  std::string ActiveInstallType() override;
  bool FeatureEnabled(std::string_view featureId) override;

  // The .NET runtime host's class (mscoree's CorRuntimeHost) can be created when it is registered
  // as an in-process server and a .NET Framework is recorded as installed, as Windows and the
  // framework installers record them (see the implementation).
  bool DotNetInstalled() override;

  int ShowMessageBox(std::string_view caption, std::string_view text, uint32_t style) override;

  intptr_t SendCalcFunction(void* plugin, intptr_t record) override;
  void FreePluginMemory(intptr_t block) override;

 private:
  TxoMainDatabase* Database() const;

  const TXMLObjectPtr<TxoMainDatabase>& database_;
  UninstallLogWriter* uninstallLog_ = nullptr;
  EvalPluginHost* plugins_ = nullptr;
};

}  // namespace tessaly
