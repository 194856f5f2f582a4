// The plug-in's side of the engine's command interface: texts and records through the size query,
// and the lists of languages, install types and features walked by their next pointers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessaly/plugin.h"

namespace tessaly::pages {

struct Language {
  std::string code;
  std::string name;
};

struct InstallType {
  std::string id;
  std::string name;
  std::string description;
  bool custom = false;
};

struct Feature {
  std::string id;
  std::string name;
  std::string description;
  bool required = false;
  int depth = 0;  // 0 at the top level
};

class EngineLink {
 public:
  void Connect(const TessalyStartupInfo& startup);
  bool Connected() const { return startup_.sendCommand != nullptr; }

  tessaly_param_t Send(uint32_t command, tessaly_param_t param1 = 0, tessaly_param_t param2 = 0);
  // A command that answers with a buffer (the size query): the bytes, empty when there are none.
  std::string Ask(uint32_t command, tessaly_param_t param1);

  std::string Variable(const std::string& name);
  void SetVariable(const std::string& name, const std::string& value);
  std::string Expand(const std::string& text);
  // A parameter of the plug-in's configuration.
  std::string Param(const std::string& group, const std::string& name,
                    const std::string& fallback = {});

  std::vector<Language> Languages();
  std::vector<InstallType> InstallTypes();
  std::vector<Feature> Features();
  int FeatureState(const std::string& id);
  // The number of a message name (the engine's status-text messages are registered by name).
  uint32_t MessageNumber(const char* name);

 private:
  TessalyStartupInfo startup_{};
};

}  // namespace tessaly::pages
