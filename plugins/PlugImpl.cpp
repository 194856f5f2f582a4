#include "plugins/PlugImpl.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "expr/Evaluator.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/WorkerThread.h"
#include "plugins/PluginServices.h"
#include "support/FileNames.h"
#include "support/RunState.h"

namespace tessaly {

namespace {

// Set and cleared by the host itself, on the main thread and holding its run lock; read by the
// services on any thread, holding that lock. The lock is published first and withdrawn last.
std::atomic<TPluginHost*> gCurrentHost{nullptr};
std::atomic<RunLock*> gServiceLock{nullptr};

constexpr size_t kConfigFileField = sizeof(TessalyStartupInfo::configFile);

// A name the plug-in must have ended within its field; the field's end ends it otherwise.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// A ConfigFile that already names a whole path (the saved state of a resumed run holds the name
// made absolute at the first load) is kept as it is.
bool IsAbsolutePath(std::string_view path) {
  return (path.size() >= 2 && path[1] == ':') || path.starts_with("\\");
}

// The libraries a plug-ins folder offers, in the order the folder lists them.
std::vector<std::string> PluginLibraries(const std::string& folder) {
  std::vector<std::string> names;
  std::optional<host::FolderSearch> search = host::FolderSearch::Start(folder + "*.dll");
  if (!search) return names;
  do {
    const host::FindData& found = search->Current();
    if ((found.attributes & host::FileAttribute::kDirectory) == 0) names.push_back(found.name);
  } while (search->Next());
  return names;
}

std::string CannotLoadMessage(const std::string& id) {
  return "Cannot load \"" + id + "\" plug-in.";
}

}  // namespace

TPluginHost* CurrentPluginHost() { return gCurrentHost.load(std::memory_order_acquire); }

RunLock* CurrentServiceLock() { return gServiceLock.load(std::memory_order_acquire); }

TPluginHost::TPluginHost(const PluginHostContext& context, PluginHostServices services)
    : context_(context), services_(std::move(services)) {
  gServiceLock.store(&context_.runLock, std::memory_order_release);
  {
    const std::lock_guard<RunLock> hold(context_.runLock);
    gCurrentHost.store(this, std::memory_order_release);
  }
  SetPluginEvents(this);
  context_.evaluatorEnvironment.SetPluginHost(this);
}

TPluginHost::~TPluginHost() {
  try {
    UnloadAll();
  } catch (...) {
    // A failure a plug-in met while unloading has nobody left to report it to here; the engine
    // unloads its plug-ins itself before the host goes.
  }
  context_.evaluatorEnvironment.SetPluginHost(nullptr);
  SetPluginEvents(nullptr);
  {
    const std::lock_guard<RunLock> hold(context_.runLock);
    TPluginHost* self = this;
    if (!gCurrentHost.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel)) return;
  }
  RunLock* lock = &context_.runLock;
  gServiceLock.compare_exchange_strong(lock, nullptr, std::memory_order_acq_rel);
}

// --- Loading

bool TPluginHost::LoadPlugins(TxoPackage& package) {
  for (size_t i = 0; i < package.Plugins.Count(); ++i) {
    if (!LoadEntry(package, i)) {
      if (services_.errorBox) {
        services_.errorBox("Error", CannotLoadMessage(package.Plugins.Items(i).ID()));
      }
      return false;
    }
  }
  return true;
}

bool TPluginHost::LoadEntry(TxoPackage& package, size_t index) {
  const TxoPlugin& entry = package.Plugins.Items(index);
  if (!entry.DebugDll.empty()) return TryLoadPlugin(package, entry.DebugDll);
  const std::string folder = package.TempPath + "plugins\\" + std::to_string(index) + "\\";
  for (const std::string& name : PluginLibraries(folder)) {
    if (TryLoadPlugin(package, folder + name)) return true;
  }
  return false;
}

bool TPluginHost::TryLoadPlugin(TxoPackage& package, const std::string& fileName) {
  std::optional<host::Module> module = host::Module::Load(fileName);
  if (!module) return false;
  const auto number = static_cast<int32_t>(plugins_.size() + 1);
  auto plugin = std::make_unique<TPlugin>(std::move(*module), fileName, number, package);
  plugin->GetPluginInfo =
      plugin->Module.Function<TessalyGetPluginInfo>(TESSALY_PLUGIN_ENTRY_NAME);
  if (plugin->GetPluginInfo == nullptr) return false;

  plugin->Info = TessalyPluginInfo{};
  plugin->Info.recordVersion = TESSALY_INFO_RECORD_VERSION;
  plugin->GetPluginInfo(&plugin->Info);
  const TessalyPluginInfo& info = plugin->Info;
  // A plug-in without a handler could never be called; it is no plug-in.
  if (info.requiredEngineVersion > TESSALY_ENGINE_VERSION || info.mustBeZero != 0 ||
      info.eventHandler == nullptr) {
    return false;
  }
  TxoPlugin* entry = package.Plugins.FindByID(FieldText(info.id, sizeof(info.id)));
  if (entry == nullptr) return false;
  plugin->Config = &entry->Config;
  plugin->CustomConfig = entry->CustomConfig.get();
  if (!entry->CheckCondition()) return true;  // handled: the project leaves it out here

  if (!entry->ConfigFile.empty()) {
    if (!IsAbsolutePath(entry->ConfigFile)) {
      entry->ConfigFile = ExtractFilePath(fileName) + entry->ConfigFile;
    }
    plugin->ConfigFile = entry->ConfigFile;
  }
  plugins_.push_back(std::move(plugin));
  loadedCount_.store(plugins_.size(), std::memory_order_release);
  StartPlugin(*plugins_.back());
  return true;
}

// The startup record, EV_LOAD, and the current language. A plug-in that declines EV_LOAD goes at
// once, without EV_UNLOAD.
void TPluginHost::StartPlugin(TPlugin& plugin) {
  TessalyStartupInfo startup{};
  startup.recordVersion = TESSALY_STARTUP_RECORD_VERSION;
  startup.engineVersion = TESSALY_ENGINE_VERSION;
  startup.pluginNumber = static_cast<uint32_t>(plugin.Number);
  const std::string_view configFile =
      std::string_view(plugin.ConfigFile).substr(0, kConfigFileField - 1);
  std::memcpy(startup.configFile, configFile.data(), configFile.size());
  startup.registerMessage = &PluginRegisterMessage;
  startup.sendCommand = &PluginSendCommand;
  startup.sendCommandByName = &PluginSendCommandByName;
  SendToPlugin(plugin, EV_SETSTARTUPINFO, reinterpret_cast<intptr_t>(&startup), 0);

  if (SendToPlugin(plugin, EV_LOAD, 0, 0) != 0) {
    const auto at = std::find_if(plugins_.begin(), plugins_.end(),
                                 [&](const auto& loaded) { return loaded.get() == &plugin; });
    if (at != plugins_.end()) ReleasePlugin(static_cast<size_t>(at - plugins_.begin()));
    return;
  }
  const std::string language = GetVar(&context_.database, "LangID", "ENU");
  SendToPlugin(plugin, EV_LANGUAGECHANGED, reinterpret_cast<intptr_t>(language.c_str()), 0);
}

void TPluginHost::UnloadPlugin(size_t index) {
  if (index >= plugins_.size()) return;
  std::exception_ptr failure;
  try {
    SendToPlugin(*plugins_[index], EV_UNLOAD, 0, 0);
  } catch (...) {
    failure = std::current_exception();  // the plug-in goes all the same
  }
  ReleasePlugin(index);
  if (failure) std::rethrow_exception(failure);
}

// No expression may reach a plug-in that is gone: its functions go before its library.
void TPluginHost::ReleasePlugin(size_t index) {
  context_.evaluator.UnregisterFunctions(plugins_[index].get());
  plugins_.erase(plugins_.begin() + static_cast<ptrdiff_t>(index));
  loadedCount_.store(plugins_.size(), std::memory_order_release);
}

// Every plug-in is unloaded, also when one of them met a failure; the first one is raised after.
void TPluginHost::UnloadAll() {
  std::exception_ptr failure;
  while (!plugins_.empty()) {
    try {
      UnloadPlugin(plugins_.size() - 1);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

TPlugin* TPluginHost::FindPlugin(int32_t number) const {
  for (const auto& plugin : plugins_) {
    if (plugin->Number == number) return plugin.get();
  }
  return nullptr;
}

// --- Events

std::string TPluginHost::MessageName(uint32_t number) const {
  const char* name = messages_.MessageName(number);
  return name ? std::string(name) : std::string();
}

intptr_t TPluginHost::SendToPlugin(TPlugin& plugin, uint32_t number, intptr_t param1,
                                   intptr_t param2) {
  const char* name = messages_.MessageName(number);
  if (name == nullptr) return 0;
  const intptr_t result = plugin.Info.eventHandler(number, name, param1, param2);
  RaiseDeferredFailure();
  return result;
}

intptr_t TPluginHost::Broadcast(uint32_t excluded, uint32_t number, bool toAll, intptr_t param1,
                                intptr_t param2) {
  if (!host::IsMainThread()) {
    if (loadedCount_.load(std::memory_order_acquire) == 0) return 0;
    BroadcastRequest request{excluded, number, param1, param2, static_cast<uint8_t>(toAll ? 1 : 0)};
    const intptr_t result = SendToMainWindow(kBroadcastMessage, reinterpret_cast<uintptr_t>(&request));
    if (std::exception_ptr failure = TakeHandedBackFailure(&request)) std::rethrow_exception(failure);
    return result;
  }
  return BroadcastHere(excluded, number, toAll, param1, param2);
}

// The main thread performs another thread's call holding the run's lock, which the sender let go
// of while it waits: the call stays serialised against the plug-ins' other threads.
// A failure of the broadcast cannot unwind through the main window's message handling (the sender
// would wait for its answer for ever): it goes back to the sender, which raises it.
intptr_t TPluginHost::BroadcastRequested(const BroadcastRequest& request) {
  const std::lock_guard<RunLock> hold(context_.runLock);
  try {
    return BroadcastHere(request.excluded, request.number, request.toAll != 0, request.param1,
                         request.param2);
  } catch (...) {
    handedBack_.emplace_back(&request, std::current_exception());
    return 0;
  }
}

std::exception_ptr TPluginHost::TakeHandedBackFailure(const BroadcastRequest* request) {
  const std::lock_guard<RunLock> hold(context_.runLock);
  for (auto at = handedBack_.begin(); at != handedBack_.end(); ++at) {
    if (at->first != request) continue;
    std::exception_ptr failure = std::move(at->second);
    handedBack_.erase(at);
    return failure;
  }
  return nullptr;
}

// Plug-ins are visited by index: a handler may not change the list, but nothing breaks if it does.
intptr_t TPluginHost::BroadcastHere(uint32_t excluded, uint32_t number, bool toAll,
                                    intptr_t param1, intptr_t param2) {
  intptr_t result = 0;
  for (size_t i = 0; i < plugins_.size(); ++i) {
    TPlugin& plugin = *plugins_[i];
    if (static_cast<uint32_t>(plugin.Number) == excluded) continue;
    result = SendToPlugin(plugin, number, param1, param2);
    if (!toAll && result != 0) break;
  }
  return result;
}

intptr_t TPluginHost::Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) {
  return Broadcast(0, event, toAll, param1, param2);
}

intptr_t TPluginHost::BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                                      bool toAll) {
  return Broadcast(0, RegisterMessageName(name), toAll, param1, param2);
}

// Both under the run's lock: a service on a plug-in's own thread may defer its failure while a
// handler returns on the main thread.
void TPluginHost::DeferFailure(std::exception_ptr failure) {
  const std::lock_guard<RunLock> hold(context_.runLock);
  if (!deferredFailure_) deferredFailure_ = std::move(failure);
}

void TPluginHost::RaiseDeferredFailure() {
  std::exception_ptr failure;
  {
    const std::lock_guard<RunLock> hold(context_.runLock);
    failure = std::exchange(deferredFailure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

// --- The evaluator's side

intptr_t TPluginHost::SendToMainWindow(uint32_t message, uintptr_t wParam) {
  const RunLock::Released waiting(context_.runLock);
  return host::SendMessage(gRun.context.MainWindow, message, wParam, 0);
}

// From another thread (the installation's worker checking a file's condition) the main thread
// makes the call; its failure is raised here, in the evaluation that asked.
intptr_t TPluginHost::SendCalcFunction(void* plugin, intptr_t record) {
  if (host::IsMainThread()) return CalcFunctionHere(plugin, record);
  CalcFunctionRequest request;
  request.plugin = plugin;
  request.record = record;
  SendToMainWindow(kCalcFunctionMessage, reinterpret_cast<uintptr_t>(&request));
  if (request.failure) std::rethrow_exception(request.failure);
  return request.result;
}

void TPluginHost::CalcFunctionRequested(CalcFunctionRequest& request) {
  const std::lock_guard<RunLock> hold(context_.runLock);
  try {
    request.result = CalcFunctionHere(request.plugin, request.record);
  } catch (...) {
    request.failure = std::current_exception();
  }
}

intptr_t TPluginHost::CalcFunctionHere(void* plugin, intptr_t record) {
  for (const auto& loaded : plugins_) {
    if (loaded.get() == plugin) return SendToPlugin(*loaded, EV_CALCFUNCTION, record, 0);
  }
  return 0;
}

void TPluginHost::FreeMemory(intptr_t block) { memory_.Free(block); }

host::WindowHandle TPluginHost::ActiveWindow() {
  return static_cast<host::WindowHandle>(
      BroadcastByName(TESSALY_MSG_GETACTIVEWINDOW, 0, 0, false));
}

}  // namespace tessaly
