// A scripted installation for the evaluator's tests: variables, files, registry values and answers
// held in maps, and a record of what the evaluator asked for.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "expr/CalcRecord.h"
#include "expr/EvalEnvironment.h"
#include "platform/WindowsConstants.h"

namespace tessaly::testing {

// Every override answers from the public fields the tests set, or appends to a record. Paths,
// registry keys and value names match exactly, while variable names and feature IDs are
// upper-cased first, so keys in those two containers must be upper case.
class FakeEvalEnvironment : public EvalEnvironment {
 public:
  // One ShowMessageBox call as it was asked, kept in boxes in call order.
  struct Box {
    std::string caption;
    std::string text;
    uint32_t style;
  };
  // One plug-in request decoded from the calculation record, with its arguments split apart.
  struct PluginCall {
    void* plugin;
    int32_t id;
    std::string name;
    std::vector<std::string> arguments;
  };

  // Variables by upper-case name. "%%" gives "%", unknown references stay, "||" gives CR LF.
  std::map<std::string, std::string> variables;
  std::set<std::string> files;
  std::set<std::string> folders;
  std::map<std::string, std::string> versions;
  // Packed DOS date/time values that FileAge returns.
  std::map<std::string, uint32_t> ages;
  std::map<std::string, int64_t> sizes;
  std::map<std::string, std::map<std::string, std::string>> registry;  // key path -> values
  std::string activeInstallType;
  std::set<std::string> enabledFeatures;
  bool dotNet = false;
  std::vector<int> answers;  // message box answers, in order
  std::vector<Box> boxes;
  std::vector<std::pair<std::string, std::string>> moves;
  // MoveFile records each attempt in moves before returning this result.
  bool moveSucceeds = true;
  std::vector<std::string> logged;
  std::vector<PluginCall> pluginCalls;
  // The plug-ins' answer to EV_CALCFUNCTION: a result text, or none for a null answer.
  std::function<std::optional<std::string>(const PluginCall&)> plugin;
  int liveBlocks = 0;  // blocks "allocated with CM_ALLOCMEM" and not yet freed

  // Scans for pairs of %: an empty name (%%) yields %, a known name yields its value, and an
  // unknown one stays with both signs. A % without a partner is copied along with the rest. With
  // DIR = C:\Prog, %Dir%\setup.exe gives C:\Prog\setup.exe.
  std::string ExpandVars(std::string_view text) override {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
      const size_t open = text.find('%', i);
      if (open == std::string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      out.append(text.substr(i, open - i));
      const size_t close = text.find('%', open + 1);
      if (close == std::string_view::npos) {
        out.append(text.substr(open));
        break;
      }
      const std::string name(text.substr(open + 1, close - open - 1));
      if (name.empty()) {
        out += '%';
      } else if (auto it = variables.find(Upper(name)); it != variables.end()) {
        out += it->second;
      } else {
        out.append(text.substr(open, close - open + 1));
      }
      i = close + 1;
    }
    // This runs on the finished text, so || inside a variable's value also becomes CR LF. The loop
    // ends because the replacement contains no |.
    for (size_t at; (at = out.find("||")) != std::string::npos;) out.replace(at, 2, "\r\n");
    return out;
  }

  bool FileExists(std::string_view path) override { return files.count(std::string(path)) > 0; }
  bool DirExists(std::string_view path) override { return folders.count(std::string(path)) > 0; }
  std::optional<std::string> GetFileVersion(std::string_view path) override {
    const auto it = versions.find(std::string(path));
    if (it == versions.end()) return std::nullopt;
    return it->second;
  }
  std::optional<uint32_t> FileAge(std::string_view path) override {
    const auto it = ages.find(std::string(path));
    if (it == ages.end()) return std::nullopt;
    return it->second;
  }
  int64_t FileSize(std::string_view path) override {
    const auto it = sizes.find(std::string(path));
    return it == sizes.end() ? -1 : it->second;
  }
  bool MoveFile(std::string_view from, std::string_view to) override {
    moves.emplace_back(from, to);
    return moveSucceeds;
  }
  void LogInstalledFile(std::string_view path) override { logged.emplace_back(path); }

  bool RegPathKeyExists(std::string_view path) override {
    return registry.count(std::string(path)) > 0;
  }
  bool RegPathValueExists(std::string_view path, std::string_view name) override {
    const auto key = registry.find(std::string(path));
    return key != registry.end() && key->second.count(std::string(name)) > 0;
  }
  // The fallback comes back when either the key or the value name is missing.
  std::string RegPathReadText(std::string_view path, std::string_view name,
                              std::string_view fallback) override {
    const auto key = registry.find(std::string(path));
    if (key == registry.end()) return std::string(fallback);
    const auto value = key->second.find(std::string(name));
    return value == key->second.end() ? std::string(fallback) : value->second;
  }

  std::string ActiveInstallType() override { return activeInstallType; }
  bool FeatureEnabled(std::string_view featureId) override {
    // Upper-casing the ID lets FeatureEnabled('main') find MAIN.
    return enabledFeatures.count(Upper(std::string(featureId))) > 0;
  }
  bool DotNetInstalled() override { return dotNet; }

  int ShowMessageBox(std::string_view caption, std::string_view text, uint32_t style) override {
    boxes.push_back({std::string(caption), std::string(text), style});
    // Once the scripted answers run out every box answers IDOK; until then they are taken from the
    // front.
    if (answers.empty()) return host::IDOK;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }

  // The record points at a CalcFunctionRecord whose arguments are NUL-terminated texts laid end to
  // end and closed by an empty one. A null answer returns 0. Otherwise the result is copied into a
  // new NUL-terminated block and its ownership passes to the caller, which must hand it back
  // through FreePluginMemory so that liveBlocks returns to 0.
  intptr_t SendCalcFunction(void* pluginHandle, intptr_t record) override {
    const auto* fields = reinterpret_cast<const CalcFunctionRecord*>(record);
    PluginCall call{pluginHandle, fields->id, fields->name, {}};
    for (const char* argument = fields->arguments; *argument != '\0';
         argument += std::strlen(argument) + 1) {
      call.arguments.emplace_back(argument);
    }
    pluginCalls.push_back(call);
    const std::optional<std::string> result = plugin ? plugin(call) : std::nullopt;
    if (!result) return 0;
    auto block = std::make_unique<char[]>(result->size() + 1);
    std::memcpy(block.get(), result->c_str(), result->size() + 1);
    ++liveBlocks;
    return reinterpret_cast<intptr_t>(block.release());
  }
  void FreePluginMemory(intptr_t block) override {
    // Takes back a block handed out by SendCalcFunction and deletes it when owned leaves scope.
    std::unique_ptr<char[]> owned(reinterpret_cast<char*>(block));
    --liveBlocks;
  }

  // Only ASCII a to z change; every other byte is left as it is.
  static std::string Upper(std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return text;
  }
};

}  // namespace tessaly::testing
