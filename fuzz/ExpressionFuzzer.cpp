// The installer's expressions with variable expansion, over a project database and a scratch
// machine. The input is the expression, optionally followed by a NUL and a project database (XML)
// whose variables, features and install types the expression sees.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "database/Selection.h"
#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "expr/EngineEvalEnvironment.h"
#include "expr/Evaluator.h"
#include "fuzz/FuzzSupport.h"
#include "platform/WindowsConstants.h"
#include "support/RegIni.h"

using namespace tessaly;

namespace {

// The project database of the input in hand.
TXMLObjectPtr<TxoMainDatabase> gDatabase;

// The engine's environment, except that nothing is moved and no message box is shown: an
// expression changes nothing outside the database here.
class FuzzEnvironment final : public EvalEnvironment {
 public:
  std::string ExpandVars(std::string_view text) override { return engine_.ExpandVars(text); }
  bool FileExists(std::string_view path) override { return engine_.FileExists(path); }
  bool DirExists(std::string_view path) override { return engine_.DirExists(path); }
  std::optional<std::string> GetFileVersion(std::string_view path) override { return engine_.GetFileVersion(path); }
  std::optional<uint32_t> FileAge(std::string_view path) override { return engine_.FileAge(path); }
  int64_t FileSize(std::string_view path) override { return engine_.FileSize(path); }
  bool MoveFile(std::string_view, std::string_view) override { return false; }
  void LogInstalledFile(std::string_view) override {}
  bool RegPathKeyExists(std::string_view path) override { return engine_.RegPathKeyExists(path); }
  bool RegPathValueExists(std::string_view path, std::string_view name) override {
    return engine_.RegPathValueExists(path, name);
  }
  std::string RegPathReadText(std::string_view path, std::string_view name, std::string_view fallback) override {
    return engine_.RegPathReadText(path, name, fallback);
  }
  std::string ActiveInstallType() override { return engine_.ActiveInstallType(); }
  bool FeatureEnabled(std::string_view featureId) override { return engine_.FeatureEnabled(featureId); }
  bool DotNetInstalled() override { return engine_.DotNetInstalled(); }
  int ShowMessageBox(std::string_view, std::string_view, uint32_t) override { return host::IDOK; }
  intptr_t SendCalcFunction(void*, intptr_t) override { return 0; }
  void FreePluginMemory(intptr_t) override {}

 private:
  EngineEvalEnvironment engine_{gDatabase};
};

TxoEvaluator* TheEvaluator = nullptr;

// Merges the database text when it is one; a text that does not parse leaves the database empty.
void LoadDatabase(std::string_view text) {
  TXMLTag document;
  try {
    document.Parse(text);
  } catch (const TXMLParserError&) {
    return;
  }
  gDatabase->Merge(document);
}

// A few of the machine's built-in variables, set directly: reading them all from the machine
// would cost more than the rest of a run.
void SetBuiltInVars(TxoMainDatabase& database) {
  SetBuiltInPathVar(database, "Windows", "C:\\windows");
  SetBuiltInPathVar(database, "System", "C:\\windows\\system32");
  SetBuiltInPathVar(database, "ProgramFiles", "C:\\Program Files");
  SetBuiltInPathVar(database, "SourcePath", "C:\\setup");
  SetBuiltInVar(database, "SilentMode", "1");
}

void Evaluate(std::string_view expression) {
  try {
    SetBuiltInVars(*gDatabase);
    SelectInitialInstallType(*gDatabase);
    (void)TheEvaluator->EvalExpression(expression);
  } catch (const std::runtime_error&) {
    // Syntax, conversion, arithmetic and expansion errors are the expected answers to bad input.
  }
  try {
    (void)ExpandVars(gDatabase.get(), expression);
    (void)ExpandVars(gDatabase.get(), expression, true);
    (void)GetVar(gDatabase.get(), expression, expression);
  } catch (const EVariableError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::OpenScratchMachine();
  KeepValueSpaces = true;
  static FuzzEnvironment environment;
  static TxoEvaluator evaluator(environment);
  TheEvaluator = &evaluator;
  ConditionsEnabled = true;
  static const TConditionEvaluator conditions = [](const std::string& condition) {
    return TheEvaluator->EvalCondition(condition);
  };
  InstallConditionEvaluator(&conditions);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t split = input.find('\0');
  gDatabase = TXMLObject::Create<TxoMainDatabase>(nullptr);
  if (split != std::string_view::npos) LoadDatabase(input.substr(split + 1));
  Evaluate(input.substr(0, split));
  gDatabase.reset();
  IniFlushAll();
  return 0;
}
