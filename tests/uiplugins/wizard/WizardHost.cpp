// A small Windows stand-in for the engine that drives a UI plug-in DLL the way the engine's plug-in
// host does: it loads the library from "plugins\0\" beside itself, checks its information record,
// hands it the startup record with the three services, and sends the events of a run (the dialogs,
// an installation that writes real files below the installation folder, with version conflicts,
// status texts, an abort and its rollback, the restart question and the finish). Its project is
// fixed: two languages, three install types, a required feature, an optional one with a
// sub-feature, and a licence named by the plug-in's configuration.
//
// Usage: WizardHost [/s] [/password:TEXT] [/reboot] [/features:ID,ID...] [/folder:PATH] /log:FILE
//   /s          a silent run: the choices come from /features and /folder
//   /password   the installation's password
//   /reboot     the installation needs a restart at its end
//   /hold:FILE  the installation waits before its first file until FILE exists (reporting the
//               same progress meanwhile), so that its progress page can be seen and cancelled
// It writes what the plug-in chose and what the run did to the log, one line each, and exits with
// 0 when the installation was made, 1 when it was cancelled or rolled back, 2 when the plug-in
// could not be loaded.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tessaly/plugin.h"

namespace {

// One selectable feature; parent holds the id of the feature it belongs under, matched without
// regard to case, and files are paths relative to the installation folder, written in the order
// listed.
struct Feature {
  const char* id;
  const char* name;
  const char* description;
  bool required;
  const char* parent;
  std::vector<const char*> files;
  bool selected;
};

// features names the ids that ApplyInstallType selects; required features are selected whatever
// the list says.
struct InstallType {
  const char* id;
  const char* name;
  const char* description;
  bool custom;
  std::vector<const char*> features;
};

// Vector order matters: CM_GETFEATURE chains the records through nextId in this order, and Install
// writes files in this order. Every feature starts selected.
std::vector<Feature> features = {
    {"Core", "Program files", "The program itself.", true, nullptr, {"program.txt", "settings.txt"}, true},
    {"Docs", "Documentation", "The guide, read in any browser.", false, nullptr, {"docs\\guide.txt"}, true},
    {"Examples", "Examples", "Sample files to start from.", false, "Docs", {"docs\\examples\\one.txt"}, true},
};
std::vector<InstallType> types = {
    {"Typical", "Typical", "The program with its documentation and examples.", false, {"Core", "Docs", "Examples"}},
    {"Minimal", "Minimal", "The program alone.", false, {"Core"}},
    {"Custom", "Custom", "Choose the features yourself.", true, {"Core", "Docs", "Examples"}},
};
// Charset becomes the Charset variable when the language is chosen.
struct Language {
  const char* code;
  const char* name;
  const char* charset;
};
// Array order gives the nextCode chain walked through CM_GETLANGUAGE: ENU first, then DEU with no
// next.
const Language languages[] = {{"ENU", "English", "0"}, {"DEU", "Deutsch", "0"}};

// SetVar, Var and Expand all upper-case the name, so "InstallPath" and "INSTALLPATH" are one
// variable.
std::map<std::string, std::string> variables;  // by upper-case name
// Group and value names are stored upper-case because CM_GETPCPARAM upper-cases the request's
// group and name before looking them up.
std::map<std::string, std::map<std::string, std::string>> config = {
    {"WIZARD", {{"LICENSEFILE", "licence.txt"}}},
    {"FEATURESIZES", {{"CORE", "2048"}, {"DOCS", "15000"}, {"EXAMPLES", "1200000"}}},
};
// Answered by CM_CALCEXPRESSION for "ActiveInstallType"; only CM_SETINSTALLTYPE changes it.
std::string activeType = "Typical";
std::string password;  // empty: none
// Set by a correct CM_SETPASSWORD and never cleared, so a later wrong attempt does not undo it.
bool passwordGiven = false;
// Set by CM_ABORTINSTALL at any moment. Install checks it while holding and after each file, and
// main checks it again after EV_QUERYREBOOT.
bool abortRequested = false;
std::string holdFile;
// Upper-case name to number. main puts the event names here first, and RegisterMessage adds the
// rest.
std::map<std::string, uint32_t> messageNumbers;
FILE* logFile = nullptr;
// Taken from the plug-in's information record before the first Send; Send and SendByName call it
// without a null check.
TessalyEventHandler handler = nullptr;
// SendCommand answers 0 and does nothing for any other plug-in number.
const uint32_t kPluginNumber = 1;

// Appends the line end and flushes after every line, so the log holds each line written before the
// process ends, however it ends.
void Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vfprintf(logFile, format, arguments);
  va_end(arguments);
  fputc('\n', logFile);
  fflush(logFile);
}

std::string Upper(std::string text) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// An unknown variable and an empty one both answer the empty string.
std::string Var(const std::string& name) {
  const auto found = variables.find(Upper(name));
  return found == variables.end() ? std::string() : found->second;
}

void SetVar(const std::string& name, const std::string& value) { variables[Upper(name)] = value; }

// Replaces each %NAME% with the variable's value, expanded again. Unknown names stay as written,
// percent signs included, and a lone '%' with no partner is copied through.
std::string Expand(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t start = text.find('%', at);
    const size_t end = start == std::string::npos ? std::string::npos : text.find('%', start + 1);
    if (end == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, start - at);
    const std::string name = text.substr(start + 1, end - start - 1);
    const auto found = variables.find(Upper(name));
    // Example: "%InstallPath%" gives "%ProgramFiles%\WizSample", which expands in turn to
    // "C:\Program Files\WizSample".
    out += found != variables.end() ? Expand(found->second) : "%" + name + "%";
    at = end + 1;
  }
  return out;
}

// Matches without regard to case; a null id finds nothing.
Feature* FindFeature(const char* id) {
  for (Feature& feature : features) {
    if (id != nullptr && lstrcmpiA(feature.id, id) == 0) return &feature;
  }
  return nullptr;
}

// A selected feature is partial when any feature naming it as parent is unselected. Only direct
// children are looked at.
int StateOf(const Feature& feature) {
  if (!feature.selected) return TESSALY_FEATURE_UNSELECTED;
  for (const Feature& child : features) {
    if (child.parent != nullptr && lstrcmpiA(child.parent, feature.id) == 0 && !child.selected) {
      return TESSALY_FEATURE_PARTIAL;
    }
  }
  return TESSALY_FEATURE_SELECTED;
}

// Passes the name registered under the number, or an empty name when none matches.
tessaly_param_t Send(uint32_t message, tessaly_param_t param1, tessaly_param_t param2) {
  const char* name = "";
  for (const auto& [known, number] : messageNumbers) {
    if (number == message) name = known.c_str();
  }
  return handler(message, name, param1, param2);
}

// The size query: the bytes needed without a buffer, else the copy and 0.
tessaly_param_t Answer(const std::string& bytes, tessaly_param_t buffer) {
  // An empty answer gives 0 to both calls, so the caller cannot tell it from a missing one. A
  // nonzero buffer must hold bytes.size() bytes.
  if (bytes.empty()) return 0;
  if (buffer == 0) return static_cast<tessaly_param_t>(bytes.size());
  memcpy(reinterpret_cast<void*>(buffer), bytes.data(), bytes.size());
  return 0;
}

tessaly_param_t AnswerText(const std::string& text, tessaly_param_t buffer) {
  // The size counts the terminating NUL: "ENU" answers 4.
  return text.empty() ? 0 : Answer(std::string(text.c_str(), text.size() + 1), buffer);
}

// A record followed by its texts; each text field points at its copy in the caller's buffer.
template <typename Record>
tessaly_param_t AnswerRecord(Record& record, const std::vector<std::pair<const char**, std::string>>& texts,
                             tessaly_param_t buffer) {
  // Example: the ENU language record needs sizeof record plus 4 for "ENU", 8 for "English" and 4
  // for "DEU".
  size_t size = sizeof record;
  for (const auto& text : texts) size += text.second.size() + 1;
  // The size query leaves record untouched; the copying call rewrites its text fields.
  if (buffer == 0) return static_cast<tessaly_param_t>(size);
  char* out = reinterpret_cast<char*>(buffer);
  // Texts follow the record in the order given, each with its NUL.
  size_t at = sizeof record;
  for (const auto& [field, text] : texts) {
    memcpy(out + at, text.c_str(), text.size() + 1);
    // The field's offset in the record, applied to the copy.
    const size_t offset = reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(&record);
    const char* address = out + at;
    // Rewrites the caller-side field in the local record to the text's address inside the caller's
    // buffer.
    memcpy(reinterpret_cast<char*>(&record) + offset, &address, sizeof address);
    at += text.size() + 1;
  }
  // The record is copied last, after every field has been rewritten, so the copy carries the
  // buffer addresses.
  memcpy(out, &record, sizeof record);
  return 0;
}

// The plug-in number is ignored. A name already known, in any case, keeps its number; a new one
// gets TESSALY_FIRST_DYNAMIC_MESSAGE plus the count of names known so far, so with the 22 event
// names in place the first new name gets that base plus 22.
uint32_t TESSALY_CALL RegisterMessage(uint32_t, const char* name) {
  const std::string key = Upper(name);
  const auto found = messageNumbers.find(key);
  if (found != messageNumbers.end()) return found->second;
  const uint32_t number = TESSALY_FIRST_DYNAMIC_MESSAGE + static_cast<uint32_t>(messageNumbers.size());
  messageNumbers[key] = number;
  return number;
}

// An unknown code changes nothing and sends no event. LangID and Charset are set before the event,
// so a handler that reads them sees the new language.
void SetLanguage(const char* code) {
  for (const Language& language : languages) {
    if (lstrcmpiA(language.code, code) == 0) {
      SetVar("LangID", language.code);
      SetVar("Charset", language.charset);
      Log("language %s", language.code);
      Send(EV_LANGUAGECHANGED, reinterpret_cast<tessaly_param_t>(language.code), 0);
    }
  }
}

// Resets every choice: required features plus the type's list, all others unselected. Minimal
// leaves only Core.
void ApplyInstallType(const InstallType& type) {
  activeType = type.id;
  for (Feature& feature : features) {
    feature.selected = feature.required;
    for (const char* id : type.features) {
      if (lstrcmpiA(id, feature.id) == 0) feature.selected = true;
    }
  }
}

tessaly_param_t TESSALY_CALL SendCommand(uint32_t plugin, uint32_t command, tessaly_param_t param1,
                                         tessaly_param_t param2, uint32_t) {
  if (plugin != kPluginNumber) return 0;
  const char* text1 = reinterpret_cast<const char*>(param1);
  switch (command) {
    case CM_ABORTINSTALL:
      Log("abort");
      abortRequested = true;
      return 0;
    // Both answer through the size query of AnswerText, so the plug-in calls twice: once for the
    // size, once with its buffer.
    case CM_PARSETEXT: return AnswerText(Expand(text1), param2);
    case CM_GETVARIABLE: return AnswerText(Var(text1), param2);
    case CM_SETVARIABLE:
      SetVar(text1, reinterpret_cast<const char*>(param2));
      Log("set %s=%s", text1, reinterpret_cast<const char*>(param2));
      return 0;
    // A null code answers the first language. Each record names the next, so the plug-in walks the
    // list from a null code; an unknown code answers 0.
    case CM_GETLANGUAGE: {
      const size_t count = sizeof languages / sizeof languages[0];
      for (size_t i = 0; i < count; ++i) {
        if (text1 != nullptr && lstrcmpiA(languages[i].code, text1) != 0) continue;
        TessalyLanguageRecord record{};
        std::vector<std::pair<const char**, std::string>> texts = {{&record.code, languages[i].code},
                                                                   {&record.name, languages[i].name}};
        if (i + 1 < count) texts.push_back({&record.nextCode, languages[i + 1].code});
        return AnswerRecord(record, texts, param2);
      }
      return 0;
    }
    case CM_SETLANGUAGE: SetLanguage(text1); return 0;
    // Same walk as for languages; parentId is filled only for a sub-feature.
    case CM_GETFEATURE:
      for (size_t i = 0; i < features.size(); ++i) {
        if (text1 != nullptr && lstrcmpiA(features[i].id, text1) != 0) continue;
        TessalyFeatureRecord record{};
        record.required = features[i].required ? TESSALY_RECORD_TRUE : TESSALY_RECORD_FALSE;
        std::vector<std::pair<const char**, std::string>> texts = {
            {&record.id, features[i].id}, {&record.name, features[i].name},
            {&record.description, features[i].description}};
        if (features[i].parent != nullptr) texts.push_back({&record.parentId, features[i].parent});
        if (i + 1 < features.size()) texts.push_back({&record.nextId, features[i + 1].id});
        return AnswerRecord(record, texts, param2);
      }
      return 0;
    case CM_GETFEATURESTATE: {
      const Feature* feature = FindFeature(text1);
      return feature == nullptr ? 0 : StateOf(*feature);
    }
    // param2 of 1 selects, any other value deselects. An unknown id answers -1, and so does
    // deselecting a required feature, which is logged as refused.
    case CM_SETFEATURESTATE: {
      Feature* feature = FindFeature(text1);
      if (feature == nullptr) return -1;
      const bool select = param2 == 1;
      if (!select && feature->required) {
        Log("feature %s refused", feature->id);
        return -1;
      }
      feature->selected = select;
      // A feature's sub-features follow it; a sub-feature selected selects its parent.
      for (Feature& child : features) {
        if (child.parent != nullptr && lstrcmpiA(child.parent, feature->id) == 0) child.selected = select;
      }
      // Only the direct parent is selected. Example: deselecting Examples leaves Docs selected,
      // and Docs then reports partial; selecting Examples selects Docs again.
      if (select && feature->parent != nullptr) FindFeature(feature->parent)->selected = true;
      Log("feature %s %d", feature->id, select ? 1 : 0);
      // Every feature's state is sent, not only the changed ones, so the plug-in can redraw the
      // whole tree.
      for (const Feature& each : features) {
        Send(EV_FEATURESTATECHANGED, reinterpret_cast<tessaly_param_t>(each.id), StateOf(each));
      }
      return 0;
    }
    case CM_GETINSTALLTYPE:
      for (size_t i = 0; i < types.size(); ++i) {
        if (text1 != nullptr && lstrcmpiA(types[i].id, text1) != 0) continue;
        TessalyInstallTypeRecord record{};
        record.custom = types[i].custom ? TESSALY_RECORD_TRUE : TESSALY_RECORD_FALSE;
        std::vector<std::pair<const char**, std::string>> texts = {
            {&record.id, types[i].id}, {&record.name, types[i].name}, {&record.description, types[i].description}};
        if (i + 1 < types.size()) texts.push_back({&record.nextId, types[i + 1].id});
        return AnswerRecord(record, texts, param2);
      }
      return 0;
    // An unknown type answers -1 and keeps the current choices.
    case CM_SETINSTALLTYPE:
      for (const InstallType& type : types) {
        if (lstrcmpiA(type.id, text1) == 0) {
          ApplyInstallType(type);
          Log("installtype %s", type.id);
          Send(EV_INSTALLTYPECHANGED, reinterpret_cast<tessaly_param_t>(type.id), 0);
          return 0;
        }
      }
      return -1;
    case CM_SETPASSWORD:
      // With no password set, any text is accepted. Answers 0 when right and 1 when wrong.
      if (password.empty() || password == text1) {
        passwordGiven = true;
        Log("password right");
        return 0;
      }
      Log("password wrong");
      return 1;
    case CM_ISPASSWORDVALID: return password.empty() || passwordGiven ? 0 : 1;
    // param1 points at the request. The default applies when the group or the name is unknown.
    // Example: WIZARD/LicenseFile answers "licence.txt", 12 bytes with its NUL.
    case CM_GETPCPARAM: {
      const auto* request = reinterpret_cast<const TessalyParamRequest*>(param1);
      const auto group = config.find(Upper(request->group));
      std::string value = request->defaultValue == nullptr ? "" : request->defaultValue;
      if (group != config.end()) {
        const auto found = group->second.find(Upper(request->name));
        if (found != group->second.end()) value = found->second;
      }
      return AnswerText(value, param2);
    }
    // Answers with a zeroed block rather than the size query; it comes from calloc, so
    // CM_FREEMEM's free releases it. Any other expression gives an empty text.
    case CM_CALCEXPRESSION: {
      const std::string result = lstrcmpiA(text1, "ActiveInstallType") == 0 ? activeType : "";
      char* block = static_cast<char*>(calloc(result.size() + 1, 1));
      memcpy(block, result.c_str(), result.size());
      return reinterpret_cast<tessaly_param_t>(block);
    }
    // param1 is the byte count; the block is zero-filled.
    case CM_ALLOCMEM: return reinterpret_cast<tessaly_param_t>(calloc(static_cast<size_t>(param1), 1));
    case CM_FREEMEM: free(reinterpret_cast<void*>(param1)); return 0;
    case CM_GETINSTALLICON: return 0;
    default: return 0;
  }
}

// The name is numbered as RegisterMessage numbers it, then dispatched like any command.
tessaly_param_t TESSALY_CALL SendCommandByName(uint32_t plugin, const char* name, tessaly_param_t param1,
                                               tessaly_param_t param2, uint32_t toAll) {
  return SendCommand(plugin, RegisterMessage(plugin, name), param1, param2, toAll);
}

// Sends an event known only by name, such as the status text messages, under the number registered
// for it.
tessaly_param_t SendByName(const char* name, tessaly_param_t param1, tessaly_param_t param2) {
  return handler(RegisterMessage(0, name), name, param1, param2);
}

// exists is false whenever the file cannot be opened for reading, even when it is there.
std::string ReadFile(const std::string& path, bool& exists) {
  std::string content;
  FILE* file = fopen(path.c_str(), "rb");
  exists = file != nullptr;
  if (file == nullptr) return content;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
  fclose(file);
  return content;
}

bool WriteFile(const std::string& path, const std::string& content) {
  // Creates each parent folder in turn, starting past "C:\"; failures for folders that already
  // exist are ignored. Example: "...\docs\examples\one.txt" creates "...\docs", then
  // "...\docs\examples".
  for (size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
    CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
  }
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
  // False when the open, the write or the close fails.
  return fclose(file) == 0 && written;
}

// What a file changed, so that a rollback puts it back.
struct Change {
  std::string path;
  // When false, a rollback deletes the file instead of restoring before.
  bool existed;
  std::string before;
};

// The installation run: the selected features' files below the installation folder.
bool Install() {
  // Expanded now, not at startup, so a folder set by /folder or by the plug-in through
  // CM_SETVARIABLE is used.
  const std::string folder = Expand("%InstallPath%");
  Log("folder %s", folder.c_str());
  std::vector<std::string> targets;
  for (const Feature& feature : features) {
    if (!feature.selected) continue;
    for (const char* file : feature.files) targets.push_back(file);
  }
  std::vector<Change> changes;
  // 0 means no answer yet, which keeps an existing file. A plain KEEP or OVERWRITE stays in force
  // until the next conflict asks again; only the _ALL answers stop the asking.
  int conflictAnswer = 0;  // the answer in force
  bool succeeded = true;
  // The item kind travels in the upper 16 bits of param1.
  Send(EV_BEFOREPROCESSITEMS, TESSALY_ITEM_FILES << 16, 0);
  // While holding, the first target is announced and the same progress is repeated every 20 ms,
  // for at most 3000 rounds. An abort meanwhile skips the file loop, so nothing is written.
  if (!holdFile.empty()) {
    const std::string first = folder + "\\" + targets.front();
    TessalyFileItem item{reinterpret_cast<tessaly_address_t>(first.c_str()), 100, 0, 0, TESSALY_FILE_ITEM_INSTALL};
    Send(EV_BEFOREPROCESSITEM, TESSALY_ITEM_FILES << 16, reinterpret_cast<tessaly_param_t>(&item));
    SendByName(TESSALY_MSG_SHOWSTATUSTEXT, reinterpret_cast<tessaly_param_t>("Copying the files..."), 0);
    Log("holding");
    // A minute at most: the test that holds the run goes on long before.
    for (int waited = 0; waited < 3000 && GetFileAttributesA(holdFile.c_str()) == INVALID_FILE_ATTRIBUTES &&
                         !abortRequested;
         ++waited) {
      Send(EV_FILEINSTALLPROGRESS, 25, 10);
      Sleep(20);
    }
    SendByName(TESSALY_MSG_HIDESTATUSTEXT, 0, 0);
    if (abortRequested) succeeded = false;
  }
  // The loop stops after the file during which a write failed or an abort arrived.
  for (size_t i = 0; i < targets.size() && succeeded; ++i) {
    const std::string target = folder + "\\" + targets[i];
    TessalyFileItem item{reinterpret_cast<tessaly_address_t>(target.c_str()), 100, 0, 0, TESSALY_FILE_ITEM_INSTALL};
    // A nonzero answer skips the file: no progress, no EV_AFTERPROCESSITEM, no change recorded,
    // and no abort check for it.
    if (Send(EV_BEFOREPROCESSITEM, TESSALY_ITEM_FILES << 16, reinterpret_cast<tessaly_param_t>(&item)) != 0) continue;
    bool existed = false;
    const std::string before = ReadFile(target, existed);
    bool overwrite = true;
    if (existed) {
      // An existing file counts as newer than the package's: the conflict is asked about.
      if (conflictAnswer != TESSALY_CONFLICT_KEEP_ALL && conflictAnswer != TESSALY_CONFLICT_OVERWRITE_ALL) {
        const tessaly_param_t answer = Send(EV_VERSIONCONFLICT, reinterpret_cast<tessaly_param_t>(target.c_str()), 0);
        // An answer out of range leaves the previous answer in force; it is still logged.
        if (answer >= TESSALY_CONFLICT_KEEP && answer <= TESSALY_CONFLICT_OVERWRITE_ALL) {
          conflictAnswer = static_cast<int>(answer);
        }
        Log("conflict %s %d", targets[i].c_str(), static_cast<int>(answer));
      }
      overwrite = conflictAnswer == TESSALY_CONFLICT_OVERWRITE || conflictAnswer == TESSALY_CONFLICT_OVERWRITE_ALL;
    }
    // Example with the four Typical files: the first reports (0+50)/4 = 12 here and 25 after its
    // write, the last 87 and 100.
    Send(EV_FILEINSTALLPROGRESS, 50, static_cast<tessaly_param_t>((i * 100 + 50) / targets.size()));
    if (overwrite) {
      // Recorded before the write, so a write that fails part-way is undone too.
      changes.push_back({target, existed, before});
      if (!WriteFile(target, "installed " + targets[i] + "\r\n")) {
        Log("cannot write %s", target.c_str());
        succeeded = false;
      }
    }
    Send(EV_FILEINSTALLPROGRESS, 100, static_cast<tessaly_param_t>((i + 1) * 100 / targets.size()));
    Send(EV_AFTERPROCESSITEM, TESSALY_ITEM_FILES << 16, reinterpret_cast<tessaly_param_t>(&item));
    if (abortRequested) succeeded = false;
  }
  Send(EV_AFTERPROCESSITEMS, TESSALY_ITEM_FILES << 16, 0);
  if (!succeeded) {
    SendByName(TESSALY_MSG_SHOWSTATUSTEXT, reinterpret_cast<tessaly_param_t>("Undoing the changes..."), 0);
    // Undone in reverse order: overwritten files get their old content back, new files are
    // deleted, and failures are ignored.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
      if (change->existed) {
        WriteFile(change->path, change->before);
      } else {
        DeleteFileA(change->path.c_str());
      }
    }
    SendByName(TESSALY_MSG_HIDESTATUSTEXT, 0, 0);
    Log("rolled back");
  }
  return succeeded;
}

// The running program's folder, without the trailing backslash.
std::string OwnFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.find_last_of('\\'));
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = false;
  bool reboot = false;
  std::string chosenFeatures;
  std::string chosenFolder;
  const char* logPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "/s") silent = true;
    if (argument == "/reboot") reboot = true;
    if (argument.rfind("/password:", 0) == 0) password = argument.substr(10);
    // Surrounding commas make find match whole ids only, case-sensitively. Example:
    // "/features:Docs" selects Core, being required, and Docs, but not Examples.
    if (argument.rfind("/features:", 0) == 0) chosenFeatures = "," + argument.substr(10) + ",";
    if (argument.rfind("/folder:", 0) == 0) chosenFolder = argument.substr(8);
    if (argument.rfind("/hold:", 0) == 0) holdFile = argument.substr(6);
    if (argument.rfind("/log:", 0) == 0) logPath = argv[i] + 5;
  }
  logFile = logPath == nullptr ? stdout : fopen(logPath, "wb");  // lines end in LF alone
  if (logFile == nullptr) return 2;
  SetVar("AppName", "Wiz Sample");
  SetVar("ProgramFiles", "C:\\Program Files");
  // Kept unexpanded, so Expand resolves ProgramFiles only when the path is used.
  SetVar("InstallPath", "%ProgramFiles%\\WizSample");
  SetVar("SilentMode", silent ? "1" : "0");
  SetVar("Reboot", reboot ? "1" : "0");
  // /folder and /features count only in a silent run.
  if (silent) {
    if (!chosenFolder.empty()) SetVar("InstallPath", chosenFolder);
    if (!chosenFeatures.empty()) {
      for (Feature& feature : features) {
        feature.selected = feature.required || chosenFeatures.find("," + std::string(feature.id) + ",") != std::string::npos;
      }
    }
  }

  // Loaded as the engine's plug-in host loads a plug-in.
  const std::string library = OwnFolder() + "\\plugins\\0\\wizard.dll";
  HMODULE module = LoadLibraryA(library.c_str());
  if (module == nullptr) {
    fprintf(stderr, "cannot load %s\n", library.c_str());
    return 2;
  }
  const auto getInfo = reinterpret_cast<TessalyGetPluginInfo>(
      reinterpret_cast<void*>(GetProcAddress(module, TESSALY_PLUGIN_ENTRY_NAME)));
  if (getInfo == nullptr) {
    fprintf(stderr, "no %s export\n", TESSALY_PLUGIN_ENTRY_NAME);
    return 2;
  }
  static TessalyPluginInfo info;
  memset(&info, 0, sizeof info);
  // Filled in before the call so the plug-in sees which record layout it is given.
  info.recordVersion = TESSALY_INFO_RECORD_VERSION;
  getInfo(&info);
  // A record asking for a newer engine, with a nonzero mustBeZero, or without an event handler is
  // refused with exit 2.
  if (info.requiredEngineVersion > TESSALY_ENGINE_VERSION || info.mustBeZero != 0 ||
      info.eventHandler == nullptr) {
    fprintf(stderr, "the plug-in's information record is refused\n");
    return 2;
  }
  Log("id %s", info.id);
  handler = info.eventHandler;
  for (const char* name : {"EV_SETSTARTUPINFO", "EV_LOAD", "EV_UNLOAD", "EV_START", "EV_FINISH", "EV_SHOWDIALOGS",
                           "EV_LANGUAGECHANGED", "EV_BEFOREINSTALL", "EV_AFTERINSTALL", "EV_BEFOREPROCESSITEMS",
                           "EV_AFTERPROCESSITEMS", "EV_BEFOREPROCESSITEM", "EV_AFTERPROCESSITEM", "EV_PROCESSITEM",
                           "EV_FILEINSTALLPROGRESS", "EV_FEATURESTATECHANGED", "EV_INSTALLTYPECHANGED",
                           "EV_VERSIONCONFLICT", "EV_GETPACKAGE", "EV_CHECKLAUNCHCONDITIONS", "EV_CALCFUNCTION",
                           "EV_QUERYREBOOT"}) {
    // The events get numbers 1 to 22 in list order, before any Send, so Send finds their names.
    messageNumbers[name] = static_cast<uint32_t>(messageNumbers.size() + 1);
  }
  TessalyStartupInfo startup{};
  startup.recordVersion = TESSALY_STARTUP_RECORD_VERSION;
  startup.engineVersion = TESSALY_ENGINE_VERSION;
  startup.pluginNumber = kPluginNumber;
  startup.registerMessage = &RegisterMessage;
  startup.sendCommand = &SendCommand;
  startup.sendCommandByName = &SendCommandByName;
  // The startup record is a local of main, so it stays valid until main returns.
  Send(EV_SETSTARTUPINFO, reinterpret_cast<tessaly_param_t>(&startup), 0);
  // A plug-in that declines leads to exit 2 without EV_UNLOAD or FreeLibrary.
  if (Send(EV_LOAD, 0, 0) != 0) {
    fprintf(stderr, "the plug-in declined to load\n");
    return 2;
  }
  // The language event comes before EV_START.
  SetLanguage("ENU");
  Send(EV_START, 0, 0);

  bool installed = false;
  // The dialogs are shown with 0 before the installation and 1 after it; a nonzero answer means
  // the user cancelled.
  if (Send(EV_SHOWDIALOGS, 0, 0) != 0) {
    Log("result cancelled");
  } else if (Send(EV_BEFOREINSTALL, 0, 0) != 0) {
    Log("result not started");
  } else {
    installed = Install();
    if (installed) {
      Send(EV_AFTERINSTALL, 0, 0);
      // Cancelling the closing dialogs counts as not installed and exits 1, but the written files
      // are kept.
      if (Send(EV_SHOWDIALOGS, 1, 0) != 0) installed = false;
    }
    // Reboot is read after the plug-in may have changed it, and logged after EV_QUERYREBOOT so the
    // log shows the plug-in's answer.
    if (installed && Var("Reboot") == "1") {
      Send(EV_QUERYREBOOT, 0, 0);
      Log("reboot %s", Var("Reboot").c_str());
      // An abort during the restart question exits 1 without a rollback.
      if (abortRequested) installed = false;
    }
    Log("result %s", installed ? "installed" : "rolled back");
  }
  std::string chosen;
  for (const Feature& feature : features) {
    // Example: "Core=1,Docs=1,Examples=0".
    chosen += std::string(chosen.empty() ? "" : ",") + feature.id + "=" + (feature.selected ? "1" : "0");
  }
  Log("features %s", chosen.c_str());
  // EV_FINISH gets 1 for a made installation and 0 otherwise.
  Send(EV_FINISH, installed ? 1 : 0, 0);
  Send(EV_UNLOAD, 0, 0);
  FreeLibrary(module);
  Log("unloaded");
  fclose(logFile);
  // The same rule as the log's result line: 0 only when installed.
  return installed ? 0 : 1;
}
