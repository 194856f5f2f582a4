#include "uiplugins/pages/EngineLink.h"

#include <cstring>
#include <map>

namespace tessaly::pages {

namespace {

tessaly_param_t AsParam(const void* address) { return reinterpret_cast<tessaly_param_t>(address); }

// A text field of a record held in a buffer: the engine points it into the same buffer.
std::string Field(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// The engine's walks never revisit an entry; the bound only guards against a list that loops.
constexpr size_t kMostEntries = 100000;

// Walks a list the engine gives record by record: `command` with 0 answers the first entry, with
// an entry's key the one after it. `take` keeps an entry and answers the next key (null after the
// last); it points into the buffer, which lives until the next entry is asked for.
template <class Record, class Take>
void Walk(EngineLink& engine, uint32_t command, Take take) {
  std::string key;  // empty: the first
  for (size_t taken = 0; taken < kMostEntries; ++taken) {
    const std::string buffer = engine.Ask(command, key.empty() ? 0 : AsParam(key.c_str()));
    if (buffer.size() < sizeof(Record)) break;
    Record record;
    std::memcpy(&record, buffer.data(), sizeof record);
    const char* next = take(record);
    if (next == nullptr) break;
    key = next;
  }
}

}  // namespace

void EngineLink::Connect(const TessalyStartupInfo& startup) { startup_ = startup; }

tessaly_param_t EngineLink::Send(uint32_t command, tessaly_param_t param1, tessaly_param_t param2) {
  if (!Connected()) return 0;
  return startup_.sendCommand(startup_.pluginNumber, command, param1, param2, 0);
}

std::string EngineLink::Ask(uint32_t command, tessaly_param_t param1) {
  const tessaly_param_t size = Send(command, param1, 0);
  if (size <= 0) return {};
  std::string buffer(static_cast<size_t>(size), '\0');
  if (Send(command, param1, AsParam(buffer.data())) != 0) return {};
  return buffer;
}

std::string EngineLink::Variable(const std::string& name) {
  return Ask(CM_GETVARIABLE, AsParam(name.c_str())).c_str();
}

void EngineLink::SetVariable(const std::string& name, const std::string& value) {
  Send(CM_SETVARIABLE, AsParam(name.c_str()), AsParam(value.c_str()));
}

std::string EngineLink::Expand(const std::string& text) {
  if (text.find('%') == std::string::npos) return text;
  return Ask(CM_PARSETEXT, AsParam(text.c_str())).c_str();
}

std::string EngineLink::Param(const std::string& group, const std::string& name,
                              const std::string& fallback) {
  const TessalyParamRequest request{group.c_str(), name.c_str(), fallback.c_str()};
  const std::string value = Ask(CM_GETPCPARAM, AsParam(&request)).c_str();
  return value.empty() ? fallback : value;
}

std::vector<Language> EngineLink::Languages() {
  std::vector<Language> languages;
  Walk<TessalyLanguageRecord>(*this, CM_GETLANGUAGE, [&](const TessalyLanguageRecord& record) {
    languages.push_back({Field(record.code), Field(record.name)});
    return record.nextCode;
  });
  return languages;
}

std::vector<InstallType> EngineLink::InstallTypes() {
  std::vector<InstallType> types;
  Walk<TessalyInstallTypeRecord>(*this, CM_GETINSTALLTYPE, [&](const TessalyInstallTypeRecord& record) {
    types.push_back({Field(record.id), Field(record.name), Field(record.description),
                     record.custom != TESSALY_RECORD_FALSE});
    return record.nextId;
  });
  return types;
}

std::vector<Feature> EngineLink::Features() {
  std::vector<Feature> features;
  std::map<std::string, int> depthOf;
  Walk<TessalyFeatureRecord>(*this, CM_GETFEATURE, [&](const TessalyFeatureRecord& record) {
    Feature feature{Field(record.id), Field(record.name), Field(record.description),
                    record.required != TESSALY_RECORD_FALSE, 0};
    if (record.parentId != nullptr) {
      const auto parent = depthOf.find(record.parentId);
      if (parent != depthOf.end()) feature.depth = parent->second + 1;
    }
    depthOf[feature.id] = feature.depth;
    features.push_back(std::move(feature));
    return record.nextId;
  });
  return features;
}

int EngineLink::FeatureState(const std::string& id) {
  return static_cast<int>(Send(CM_GETFEATURESTATE, AsParam(id.c_str())));
}

uint32_t EngineLink::MessageNumber(const char* name) {
  if (startup_.registerMessage == nullptr) return 0;
  return startup_.registerMessage(startup_.pluginNumber, name);
}

}  // namespace tessaly::pages
