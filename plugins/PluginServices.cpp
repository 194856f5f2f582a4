/*
 * Turns a plug-in's call into one engine action. Each exported entry point goes through Guarded,
 * which takes the run's lock, finds the current host and catches every exception. The entry point
 * then builds a Command for the sender, and Run maps the command number to a handler or relays it
 * as a plug-in message. Handlers read their parameters as zero-terminated texts and answer through
 * ReturnText or ReturnRecord, so a plug-in calls once with a null buffer for the size and again to
 * copy.
 */
#include "plugins/PluginServices.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "expr/Evaluator.h"
#include "install/UninstallLog.h"
#include "lang/Languages.h"
#include "packages/Encryption.h"
#include "platform/WorkerThread.h"
#include "plugins/PlugImpl.h"
#include "plugins/PluginRecords.h"
#include "support/InstallWorker.h"
#include "support/RegIni.h"
#include "support/RunState.h"

namespace tessaly {

namespace {

// Answer of SetFeatureState and SetInstallType when there is no database or the engine rejects the
// selection; 0 means it was taken.
constexpr intptr_t kRefused = -1;
// Answer of SetPassword and IsPasswordValid for a mismatch or a missing database; 0 means the
// password matches.
constexpr intptr_t kPasswordWrong = 1;

// A null parameter reads as the empty text, so an absent name is never read through a null
// pointer.
std::string Text(intptr_t param) {
  return param == 0 ? std::string() : std::string(reinterpret_cast<const char*>(param));
}

// The CR LF sequence separates lines and does not end them: {"a", "b"} gives "a\r\nb". An empty
// list gives the empty text, which ReturnText answers with 0.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += lines[i];
  }
  return joined;
}

int32_t RecordBool(bool value) { return value ? TESSALY_RECORD_TRUE : TESSALY_RECORD_FALSE; }

// A missing parent or next feature stores no text, so its field in the record stays null.
std::optional<std::string> IdOf(const TxoFeature* feature) {
  return feature ? std::optional<std::string>(feature->ID()) : std::nullopt;
}

// One command from one sender.
class Command {
 public:
  // The sender is looked up once per Command. FindPlugin's null result for an unknown number is
  // what the sender-related handlers test.
  Command(TPluginHost& host, uint32_t senderNumber)
      : host_(host), sender_(host.FindPlugin(static_cast<int32_t>(senderNumber))) {}

  intptr_t Run(uint32_t command, intptr_t param1, intptr_t param2, uint32_t toAll);

 private:
  TxoMainDatabase* Database() const { return &host_.Database(); }
  // Where the sender's variables live: its package (whose own variables come first).
  TXMLObject* SenderScope() const { return sender_ ? sender_->Package : nullptr; }

  intptr_t Suspend(bool suspend);
  intptr_t ParseText(intptr_t text, intptr_t buffer);
  intptr_t GetLanguage(intptr_t code, intptr_t buffer);
  intptr_t SetLanguage(intptr_t code);
  intptr_t GetVariable(intptr_t name, intptr_t buffer);
  intptr_t SetVariable(intptr_t name, intptr_t value);
  intptr_t GetFeature(intptr_t id, intptr_t buffer);
  intptr_t GetFeatureState(intptr_t id);
  intptr_t SetFeatureState(intptr_t id, intptr_t state);
  intptr_t GetInstallType(intptr_t id, intptr_t buffer);
  intptr_t SetInstallType(intptr_t id);
  intptr_t SetPassword(intptr_t password);
  intptr_t IsPasswordValid();
  intptr_t GetConfigParam(intptr_t request, intptr_t buffer);
  intptr_t GetConfigGroupNames(intptr_t buffer);
  intptr_t GetConfigParamNames(intptr_t group, intptr_t buffer);
  intptr_t GetCustomConfig(intptr_t buffer);
  intptr_t CalcExpression(intptr_t expression);
  intptr_t CalcBoolExpression(intptr_t expression);
  intptr_t RegisterFunction(intptr_t name, intptr_t paramCount);
  intptr_t AddLogRecord(intptr_t section, intptr_t keyValue);
  intptr_t Relay(uint32_t number, intptr_t param1, intptr_t param2, uint32_t toAll);

  TPluginHost& host_;
  TPlugin* sender_;
};

intptr_t Command::Run(uint32_t command, intptr_t param1, intptr_t param2, uint32_t toAll) {
  switch (command) {
    case CM_ABORTINSTALL:
      // Only the flag is set here; the command answers 0 at once without waiting for the
      // installation to stop.
      gRun.flags.AbortRequested = true;
      return 0;
    case CM_SUSPENDINSTALL: return Suspend(true);
    case CM_RESUMEINSTALL: return Suspend(false);
    case CM_PARSETEXT: return ParseText(param1, param2);
    case CM_GETLANGUAGE: return GetLanguage(param1, param2);
    case CM_SETLANGUAGE: return SetLanguage(param1);
    case CM_GETVARIABLE: return GetVariable(param1, param2);
    case CM_SETVARIABLE: return SetVariable(param1, param2);
    case CM_GETFEATURE: return GetFeature(param1, param2);
    case CM_GETFEATURESTATE: return GetFeatureState(param1);
    case CM_SETFEATURESTATE: return SetFeatureState(param1, param2);
    case CM_GETINSTALLTYPE: return GetInstallType(param1, param2);
    case CM_SETINSTALLTYPE: return SetInstallType(param1);
    case CM_SETPASSWORD: return SetPassword(param1);
    case CM_GETPCPARAM: return GetConfigParam(param1, param2);
    case CM_GETPCGROUPNAMES: return GetConfigGroupNames(param1);
    case CM_GETPCPARAMNAMES: return GetConfigParamNames(param1, param2);
    case CM_GETPCCUSTOMCONFIG: return GetCustomConfig(param1);
    case CM_CALCEXPRESSION: return CalcExpression(param1);
    case CM_CALCBOOLEXPRESSION: return CalcBoolExpression(param1);
    case CM_REGISTERFUNCTION: return RegisterFunction(param1, param2);
    // The plug-in receives an address to hand back through CM_FREEMEM; a negative size or
    // exhausted memory answers 0.
    case CM_ALLOCMEM: return host_.Memory().Allocate(param1);
    case CM_FREEMEM:
      host_.Memory().Free(param1);
      return 0;
    case CM_ADDLOGRECORD: return AddLogRecord(param1, param2);
    case CM_GETINSTALLICON:
      // The host draws no icons: one handle stands for both sizes.
      return static_cast<intptr_t>(gRun.context.MainIcon);
    case CM_ISPASSWORDVALID: return IsPasswordValid();
    // Every number not listed above is treated as a plug-in message.
    default: return Relay(command, param1, param2, toAll);
  }
}

// The worker stops at its next safe point; before it exists there is nothing to stop.
intptr_t Command::Suspend(bool suspend) {
  if (host::WorkerThread* worker = CurrentInstallWorker()) {
    if (suspend) {
      worker->Suspend();
    } else {
      worker->Resume();
    }
  }
  // Both directions answer 0 whether or not a worker was found.
  return 0;
}

intptr_t Command::ParseText(intptr_t text, intptr_t buffer) {
  // A known sender expands in its package, which may itself be null and then gives 0. An unknown
  // sender expands against the whole database.
  TXMLObject* scope = sender_ ? SenderScope() : Database();
  if (scope == nullptr) return 0;
  return ReturnText(ExpandVars(scope, Text(text)), buffer);
}

intptr_t Command::GetLanguage(intptr_t code, intptr_t buffer) {
  const std::optional<LanguageEntry> entry = FindLanguage(Text(code));
  // An unknown language code is nothing to hand back: 0, with the buffer untouched.
  if (!entry) return 0;
  RecordTexts texts(sizeof(TessalyLanguageRecord));
  const size_t codeText = texts.Add(entry->code);
  const size_t nameText = texts.Add(entry->name);
  // The last language has no next code, so its record's next field is null.
  const std::optional<size_t> nextText = texts.AddOptional(entry->nextCode);
  // The lambda runs only when a real buffer is given, and `at` is that buffer, so the stored
  // pointers lead to the copies of the texts inside it.
  return ReturnRecord<TessalyLanguageRecord>(texts, buffer, [&](intptr_t at) {
    return TessalyLanguageRecord{texts.Address(at, codeText), texts.Address(at, nameText),
                                 texts.Address(at, nextText)};
  });
}

intptr_t Command::SetLanguage(intptr_t code) {
  tessaly::SetLanguage(host_.Database(), Text(code));
  return 0;
}

intptr_t Command::GetVariable(intptr_t name, intptr_t buffer) {
  if (SenderScope() == nullptr) return 0;
  // With the empty default, an unset variable and an empty one both answer 0.
  return ReturnText(GetVar(SenderScope(), Text(name), ""), buffer);
}

intptr_t Command::SetVariable(intptr_t name, intptr_t value) {
  // Without a package the value is dropped, and the answer is still 0.
  if (SenderScope() != nullptr) SetVar(SenderScope(), Text(name), Text(value));
  return 0;
}

intptr_t Command::GetFeature(intptr_t id, intptr_t buffer) {
  TxoMainDatabase* database = Database();
  if (database == nullptr) return 0;
  TxoFeature* parent = nullptr;
  TxoFeature* next = nullptr;
  // FindFeature also fills in the feature's parent and its next sibling, either of which may stay
  // null.
  TxoFeature* feature = database->Features.FindFeature(Text(id), parent, next);
  if (feature == nullptr) return 0;
  RecordTexts texts(sizeof(TessalyFeatureRecord));
  const size_t idText = texts.Add(feature->ID());
  // Name and description are expanded against the whole database, not the sender's package.
  const size_t nameText = texts.Add(ExpandVars(database, feature->Name));
  const size_t descriptionText = texts.Add(ExpandVars(database, feature->Description));
  const std::optional<size_t> parentText = texts.AddOptional(IdOf(parent));
  const std::optional<size_t> nextText = texts.AddOptional(IdOf(next));
  return ReturnRecord<TessalyFeatureRecord>(texts, buffer, [&](intptr_t at) {
    return TessalyFeatureRecord{texts.Address(at, idText),        texts.Address(at, nameText),
                                texts.Address(at, descriptionText), RecordBool(feature->Required),
                                texts.Address(at, parentText),    texts.Address(at, nextText)};
  });
}

intptr_t Command::GetFeatureState(intptr_t id) {
  TxoMainDatabase* database = Database();
  TxoFeature* feature = database ? database->Features.FindFeature(Text(id)) : nullptr;
  // An unknown id or a missing database reads as unselected rather than as an error.
  return feature ? feature->State() : kFeatureUnselected;
}

intptr_t Command::SetFeatureState(intptr_t id, intptr_t state) {
  TxoMainDatabase* database = Database();
  if (database == nullptr) return kRefused;
  // Only a state of exactly 1 selects. Any other value deselects, including other non-zero ones
  // such as 2.
  return database->SelectFeature(Text(id), state == 1) ? 0 : kRefused;
}

intptr_t Command::GetInstallType(intptr_t id, intptr_t buffer) {
  TxoMainDatabase* database = Database();
  if (database == nullptr) return 0;
  TxoInstallType* next = nullptr;
  TxoInstallType* type = database->InstallTypes.FindInstallType(Text(id), next);
  if (type == nullptr) return 0;
  RecordTexts texts(sizeof(TessalyInstallTypeRecord));
  const size_t idText = texts.Add(type->ID());
  const size_t nameText = texts.Add(ExpandVars(database, type->Name));
  const size_t descriptionText = texts.Add(ExpandVars(database, type->Description));
  const std::optional<size_t> nextText =
      texts.AddOptional(next ? std::optional<std::string>(next->ID()) : std::nullopt);
  return ReturnRecord<TessalyInstallTypeRecord>(texts, buffer, [&](intptr_t at) {
    return TessalyInstallTypeRecord{texts.Address(at, idText), texts.Address(at, nameText),
                                    texts.Address(at, descriptionText), RecordBool(type->Custom),
                                    texts.Address(at, nextText)};
  });
}

intptr_t Command::SetInstallType(intptr_t id) {
  TxoMainDatabase* database = Database();
  if (database == nullptr) return kRefused;
  return database->SelectInstallType(Text(id)) ? 0 : kRefused;
}

intptr_t Command::SetPassword(intptr_t password) {
  TxoMainDatabase* database = Database();
  if (database == nullptr) return kPasswordWrong;
  const std::string text = Text(password);
  // The text is checked against the PswCheckHash variable before it is stored, so a wrong password
  // leaves the current one in place.
  if (!PasswordMatches(text, GetVar(database, "PswCheckHash", ""))) return kPasswordWrong;
  database->Password = text;
  return 0;
}

intptr_t Command::IsPasswordValid() {
  TxoMainDatabase* database = Database();
  if (database == nullptr) return kPasswordWrong;
  // Re-checks the stored password against the current hash value.
  return PasswordMatches(database->Password, GetVar(database, "PswCheckHash", "")) ? 0
                                                                                    : kPasswordWrong;
}

// The configuration: the plug-in's INI file when the project names one, else its entry's groups.
intptr_t Command::GetConfigParam(intptr_t request, intptr_t buffer) {
  if (sender_ == nullptr || request == 0) return 0;
  // The request is a record with three text pointers, and each may be null and then reads as
  // empty.
  const auto& fields = *reinterpret_cast<const TessalyParamRequest*>(request);
  const std::string group = Text(reinterpret_cast<intptr_t>(fields.group));
  const std::string name = Text(reinterpret_cast<intptr_t>(fields.name));
  const std::string fallback = Text(reinterpret_cast<intptr_t>(fields.defaultValue));
  // A named INI file takes precedence over the entry's groups, even when both exist.
  if (!sender_->ConfigFile.empty()) {
    return ReturnText(IniReadString(sender_->ConfigFile, group, name, fallback), buffer);
  }
  // With neither an INI file nor entry groups there is nothing to hand back.
  if (sender_->Config == nullptr) return 0;
  return ReturnText(sender_->Config->GetParam(group, name, fallback), buffer);
}

intptr_t Command::GetConfigGroupNames(intptr_t buffer) {
  if (sender_ == nullptr) return 0;
  std::vector<std::string> groups;
  if (!sender_->ConfigFile.empty()) {
    // With neither source the list stays empty and the answer is 0.
    IniReadSections(sender_->ConfigFile, groups);
  } else if (sender_->Config != nullptr) {
    groups = sender_->Config->GetGroupNames();
  }
  return ReturnText(JoinLines(groups), buffer);
}

intptr_t Command::GetConfigParamNames(intptr_t group, intptr_t buffer) {
  if (sender_ == nullptr) return 0;
  std::vector<std::string> names;
  if (!sender_->ConfigFile.empty()) {
    // A null group name reads as the empty name.
    IniReadSection(sender_->ConfigFile, Text(group), names);
  } else if (sender_->Config != nullptr) {
    names = sender_->Config->GetParamNames(Text(group));
  }
  return ReturnText(JoinLines(names), buffer);
}

intptr_t Command::GetCustomConfig(intptr_t buffer) {
  if (sender_ == nullptr || sender_->CustomConfig == nullptr) return 0;
  // The custom configuration is handed back as its XML text.
  return ReturnText(sender_->CustomConfig->AsXML(), buffer);
}

intptr_t Command::CalcExpression(intptr_t expression) {
  // The result goes into a new block of plug-in memory rather than a caller's buffer, so there is
  // no size query. An address of 0 means the allocation failed.
  return host_.Memory().AllocateText(host_.Evaluator().EvalExpression(Text(expression)));
}

intptr_t Command::CalcBoolExpression(intptr_t expression) {
  // An evaluation that throws ends in Guarded's 0 as well, so 0 does not by itself tell false from
  // failure.
  return host_.Evaluator().EvalCondition(Text(expression)) ? 1 : 0;
}

intptr_t Command::RegisterFunction(intptr_t name, intptr_t paramCount) {
  if (sender_ == nullptr) return 0;
  // The evaluator's answer passes through unchanged, with paramCount narrowed to 32 bits.
  return host_.Evaluator().RegisterFunction(sender_, Text(name), static_cast<int32_t>(paramCount));
}

// Written only while the installation keeps its uninstall log; the texts are expanded in the
// sender's package.
intptr_t Command::AddLogRecord(intptr_t section, intptr_t line) {
  TXMLObject* scope = SenderScope();
  // Without a sender package, the texts are expanded against the database.
  host_.UninstallLog().AddLogRecord(Text(section), Text(line), scope ? *scope : host_.Database());
  return 0;
}

intptr_t Command::Relay(uint32_t number, intptr_t param1, intptr_t param2, uint32_t toAll) {
  // A number with no registered name is neither a command nor a message and answers 0. So does an
  // unknown sender, whose number Broadcast needs.
  if (sender_ == nullptr || host_.Messages().MessageName(number) == nullptr) return 0;
  // Any non-zero toAll sends to every other plug-in.
  return host_.Broadcast(static_cast<uint32_t>(sender_->Number), number, toAll != 0, param1,
                         param2);
}

// The boundary to the plug-in: nothing unwinds through its frames. A service runs holding the
// run's lock, whatever thread calls it: never beside the installation's worker.
template <class Call>
intptr_t Guarded(Call call) {
  RunLock* lock = CurrentServiceLock();
  // No lock means there is no run to serve; the call answers 0 without touching the engine.
  if (lock == nullptr) return 0;
  // The lock is held until return, through the handler and through the catch below.
  const std::lock_guard<RunLock> serialised(*lock);
  TPluginHost* host = CurrentPluginHost();
  if (host == nullptr) return 0;
  try {
    return call(*host);
  } catch (...) {
    // Every exception is caught, including those not derived from std::exception, and kept whole
    // as an exception_ptr, while the plug-in sees 0.
    host->DeferFailure(std::current_exception());
    return 0;
  }
}

}  // namespace

intptr_t RunPluginCommand(TPluginHost& host, uint32_t plugin, uint32_t command, intptr_t param1,
                          intptr_t param2, uint32_t toAll) {
  // The Command lives only for this one call, so the sender is looked up afresh for each command.
  return Command(host, plugin).Run(command, param1, param2, toAll);
}

uint32_t TESSALY_CALL PluginRegisterMessage(uint32_t /*plugin*/, const char* name) {
  // The plug-in number is not used, and the message number is narrowed to 32 bits; a failure
  // answers 0.
  return static_cast<uint32_t>(Guarded([&](TPluginHost& host) -> intptr_t {
    return host.RegisterMessageName(Text(reinterpret_cast<intptr_t>(name)));
  }));
}

tessaly_param_t TESSALY_CALL PluginSendCommand(uint32_t plugin, uint32_t command,
                                               tessaly_param_t param1, tessaly_param_t param2,
                                               uint32_t toAll) {
  return Guarded([&](TPluginHost& host) {
    return RunPluginCommand(host, plugin, command, param1, param2, toAll);
  });
}

tessaly_param_t TESSALY_CALL PluginSendCommandByName(uint32_t plugin, const char* name,
                                                     tessaly_param_t param1,
                                                     tessaly_param_t param2, uint32_t toAll) {
  return Guarded([&](TPluginHost& host) -> intptr_t {
    // The name becomes a number by registering it. A 0 number ends the call with 0, and any other
    // number goes through the same dispatch as PluginSendCommand.
    const uint32_t number = host.RegisterMessageName(Text(reinterpret_cast<intptr_t>(name)));
    if (number == 0) return 0;
    return RunPluginCommand(host, plugin, number, param1, param2, toAll);
  });
}

}  // namespace tessaly
