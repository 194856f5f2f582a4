// The plug-in host: finds and loads the plug-in libraries of a package, keeps them in load order,
// names every message, and delivers numbered events to them. The plug-ins answer through the
// services of PluginServices.h.
//
// A plug-in is a host shared object named "*.dll" that exports GetPluginInfo (the public header
// tessaly/plugin.h is the contract). The host is one object per run, owned by the run, and works on
// the run's objects it is handed (PluginHostContext). While it lives it is the process's plug-in
// host: the lower subsystems' broadcasts (support/PluginEvents.h), the evaluator's plug-in functions
// and the plug-ins' service calls reach it. Every handler call runs on the main thread: a
// broadcast from another thread is sent to the engine's main window as kBroadcastMessage and
// performed by the main thread's pump (BroadcastRequested), a plug-in function an expression calls
// on another thread as kCalcFunctionMessage (CalcFunctionRequested). The sending thread lets go of
// the run's lock while it waits, so the handler's service calls can take it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expr/EngineEvalEnvironment.h"
#include "platform/Module.h"
#include "plugins/MsgStore.h"
#include "plugins/PluginMemory.h"
#include "support/PluginEvents.h"
#include "support/RunLock.h"
#include "tessaly/plugin.h"

namespace tessaly {

class TUninstallLog;
class TXMLTag;
class TxoEvaluator;
class TxoMainDatabase;
class TxoPackage;
class TxoPluginSimpleConfig;

// One loaded plug-in library.
class TPlugin {
 public:
  TPlugin(host::Module module, std::string fileName, int32_t number, TxoPackage& package)
      : Module(std::move(module)), FileName(std::move(fileName)), Number(number),
        Package(&package) {}

  host::Module Module;  // freed with the plug-in
  std::string FileName;
  TessalyGetPluginInfo GetPluginInfo = nullptr;
  TessalyPluginInfo Info{};
  std::string ConfigFile;                   // absolute, or empty
  TxoPluginSimpleConfig* Config = nullptr;  // of the project's entry, not owned
  TXMLTag* CustomConfig = nullptr;          // of the project's entry, not owned; may be null
  int32_t Number;                           // the list's count plus 1 when it was loaded
  TxoPackage* Package;                      // whose plug-ins list named it, not owned
};

// The loaded plug-ins in load order; owns them.
using TPluginList = std::vector<std::unique_ptr<TPlugin>>;

// The run's objects the host and the plug-ins' services work on; none is owned, and each outlives
// the host.
struct PluginHostContext {
  TxoMainDatabase& database;  // variables, selection, password, language
  TxoEvaluator& evaluator;    // the plug-ins' expressions, and the functions they register
  // The evaluator's way to the plug-ins' functions and windows: the host connects itself there.
  EngineEvalEnvironment& evaluatorEnvironment;
  TUninstallLog& uninstallLog;  // the plug-ins' records (CM_ADDLOGRECORD)
  // Taken by every service call, from whatever thread; the installation's worker holds it while
  // it runs (support/RunLock.h).
  RunLock& runLock;
};

// What the host needs from the engine above it.
struct PluginHostServices {
  // An error box with the given caption (the engine's boxes belong to the windows above); none
  // is shown without it.
  void (*errorBox)(std::string_view caption, std::string_view text) = nullptr;
};

class TPluginHost final : public PluginEvents, public EvalPluginHost {
 public:
  // Becomes the process's plug-in host; there is one at a time.
  TPluginHost(const PluginHostContext& context, PluginHostServices services);
  // Unloads every plug-in that is still loaded and stops being the process's host.
  ~TPluginHost();
  TPluginHost(const TPluginHost&) = delete;
  TPluginHost& operator=(const TPluginHost&) = delete;

  // Loads the plug-ins of a package: for each entry of its plug-ins list, its DebugDll, else the
  // first "*.dll" that loads from the folder TempPath + "plugins\<index>\", in the folder's order. An entry no library answers stops the loading with the error box "Cannot load
  // \"<ID>\" plug-in."; the result is then false.
  bool LoadPlugins(TxoPackage& package);
  // Loads one library. False when it is no plug-in of this package (not loadable, no
  // GetPluginInfo, no event handler, a newer engine required, byte 534 set, an ID the package does
  // not list); true when the entry is handled: loaded, declined by EV_LOAD, or left out because the
  // entry's condition fails.
  bool TryLoadPlugin(TxoPackage& package, const std::string& fileName);
  // EV_UNLOAD, then the plug-in's functions are unregistered and its library freed.
  void UnloadPlugin(size_t index);
  // Last loaded first.
  void UnloadAll();

  const TPluginList& Plugins() const { return plugins_; }
  TPlugin* FindPlugin(int32_t number) const;

  // Calls the plug-in's handler with the message's name; 0 without a call for a number without a
  // name. A failure a service met during the call is raised here, once the handler has returned.
  intptr_t SendToPlugin(TPlugin& plugin, uint32_t number, intptr_t param1, intptr_t param2);
  // Delivers a message to every plug-in but the one numbered `excluded` (0: none), in load order;
  // without `toAll` it stops at the first non-zero answer. The result is the last answer (0 when
  // nobody was called). From another thread, the main thread performs it; a failure it meets
  // there is raised on the calling thread.
  intptr_t Broadcast(uint32_t excluded, uint32_t number, bool toAll, intptr_t param1,
                     intptr_t param2);
  // The main window's part of a broadcast from another thread.
  intptr_t BroadcastRequested(const BroadcastRequest& request);
  // The main window's part of a plug-in function called on another thread: the answer, or the
  // failure, goes back in the request.
  void CalcFunctionRequested(CalcFunctionRequest& request);

  uint32_t RegisterMessageName(std::string_view name) { return messages_.RegisterMessageName(name); }
  // The name of a number, empty when it has none.
  std::string MessageName(uint32_t number) const;
  TMsgStore& Messages() { return messages_; }
  PluginMemory& Memory() { return memory_; }
  const PluginHostServices& Services() const { return services_; }
  TxoMainDatabase& Database() const { return context_.database; }
  TxoEvaluator& Evaluator() const { return context_.evaluator; }
  TUninstallLog& UninstallLog() const { return context_.uninstallLog; }
  RunLock& Lock() const { return context_.runLock; }

  // A failure (an exception) met inside a service call, which cannot unwind through the plug-in's
  // frames: it is raised when the plug-in's handler returns to the host.
  void DeferFailure(std::exception_ptr failure);

  // PluginEvents: the engine's own broadcasts (nobody excluded).
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) override;
  intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                           bool toAll) override;

  // EvalPluginHost: the evaluator's plug-in functions and message boxes.
  intptr_t SendCalcFunction(void* plugin, intptr_t record) override;
  void FreeMemory(intptr_t block) override;
  host::WindowHandle ActiveWindow() override;

 private:
  intptr_t BroadcastHere(uint32_t excluded, uint32_t number, bool toAll, intptr_t param1,
                         intptr_t param2);
  bool LoadEntry(TxoPackage& package, size_t index);
  void StartPlugin(TPlugin& plugin);
  void ReleasePlugin(size_t index);
  void RaiseDeferredFailure();
  intptr_t CalcFunctionHere(void* plugin, intptr_t record);
  std::exception_ptr TakeHandedBackFailure(const BroadcastRequest* request);
  // SendMessage to the engine's main window, without the run's lock while it waits.
  intptr_t SendToMainWindow(uint32_t message, uintptr_t wParam);

  PluginHostContext context_;
  PluginHostServices services_;
  TMsgStore messages_;
  PluginMemory memory_;
  TPluginList plugins_;
  // The list's size for other threads: a worker's event with no plug-in to hear it stays on the
  // worker instead of waiting for the main thread once per file.
  std::atomic<size_t> loadedCount_{0};
  std::exception_ptr deferredFailure_;
  // The failures of broadcasts the main thread performed for other threads, by request, until the
  // sender takes its own; under the run's lock.
  std::vector<std::pair<const BroadcastRequest*, std::exception_ptr>> handedBack_;
};

// The process's plug-in host while one lives; null otherwise. Only on the main thread, or holding
// the lock CurrentServiceLock answers: the host comes and goes under that lock.
TPluginHost* CurrentPluginHost();
// The run's lock of the process's plug-in host, from its start until its end; null otherwise. The
// plug-ins' service entry points carry nothing else to find the host by: they take this lock, then
// ask for the host.
RunLock* CurrentServiceLock();

}  // namespace tessaly
