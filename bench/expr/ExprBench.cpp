// Evaluations per second of typical conditions: with variables held in memory (the parser and
// the operators alone), and as the engine evaluates them, over a project database and a machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "expr/Evaluator.h"
#include "expr/EngineEvalEnvironment.h"
#include "platform/Machine.h"

namespace tessaly {
namespace {

// Variables by exact name; every other question has a fixed answer.
class MemoryEnvironment : public EvalEnvironment {
 public:
  // Looked up by exact, case-sensitive name; the values make every condition below hold.
  std::unordered_map<std::string, std::string> variables = {
      {"A", "x"}, {"B", "x"}, {"C", "0"}, {"D", "3"}, {"E", "9"}, {"V", "1.2.3.5"}};

  // Each %name% pair is replaced by its value, an unknown name stays with its percent signs, and a
  // '%' without a partner ends the scan with the rest copied. Example: "%Q%%A%" gives "%Q%x"; "50%
  // off" comes back unchanged.
  std::string ExpandVars(std::string_view text) override {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
      const size_t open = text.find('%', i);
      const size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
      if (close == std::string_view::npos) {
        out.append(text.substr(i));
        break;
      }
      out.append(text.substr(i, open - i));
      const auto it = variables.find(std::string(text.substr(open + 1, close - open - 1)));
      if (it != variables.end()) {
        out += it->second;
      } else {
        out.append(text.substr(open, close - open + 1));
      }
      i = close + 1;
    }
    return out;
  }
  // These answers never touch a machine: nothing exists, the registry gives the fallback, every
  // feature is enabled and the install type is "Typical".
  bool FileExists(std::string_view) override { return false; }
  bool DirExists(std::string_view) override { return false; }
  std::optional<std::string> GetFileVersion(std::string_view) override { return std::nullopt; }
  std::optional<uint32_t> FileAge(std::string_view) override { return std::nullopt; }
  int64_t FileSize(std::string_view) override { return -1; }
  bool MoveFile(std::string_view, std::string_view) override { return false; }
  void LogInstalledFile(std::string_view) override {}
  bool RegPathKeyExists(std::string_view) override { return false; }
  bool RegPathValueExists(std::string_view, std::string_view) override { return false; }
  std::string RegPathReadText(std::string_view, std::string_view, std::string_view fallback) override {
    return std::string(fallback);
  }
  std::string ActiveInstallType() override { return "Typical"; }
  bool FeatureEnabled(std::string_view) override { return true; }
  bool DotNetInstalled() override { return false; }
  int ShowMessageBox(std::string_view, std::string_view, uint32_t) override { return 1; }
  intptr_t SendCalcFunction(void*, intptr_t) override { return 0; }
  void FreePluginMemory(intptr_t) override {}
};

void RunCondition(benchmark::State& state, const char* condition) {
  MemoryEnvironment environment;
  TxoEvaluator evaluator(environment);
  // Checked once, untimed: a false result marks the benchmark as failed rather than timing a wrong
  // path. The evaluator is built once, so only EvalCondition is timed.
  if (!evaluator.EvalCondition(condition)) state.SkipWithError("the condition should hold");
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.EvalCondition(condition));
  state.SetItemsProcessed(state.iterations());
}

void BM_CompareTwoVariables(benchmark::State& state) { RunCondition(state, "%A% = %B%"); }
BENCHMARK(BM_CompareTwoVariables);

void BM_NestedAndOrOfFiveTerms(benchmark::State& state) {
  // Holds through the second branch: A is "x", so the first clause is false; C is 0, so not C = 1
  // holds, and E = 9 >= 7 makes the inner or true though D = 3 is not above 5.
  RunCondition(state, "(%A% = 'y' and %B% <> 'y') or (not %C% = 1 and (%D% > 5 or %E% >= 7))");
}
BENCHMARK(BM_NestedAndOrOfFiveTerms);

void BM_FunctionCallCondition(benchmark::State& state) {
  RunCondition(state, "CompareVersion(%V%, '1.2.3.4') >= 0 and ActiveInstallType = 'Typical'");
}
BENCHMARK(BM_FunctionCallCondition);

// A floor for the rates: no variables and no functions.
void BM_LiteralComparison(benchmark::State& state) { RunCondition(state, "1 = 1"); }
BENCHMARK(BM_LiteralComparison);

// A fresh machine in a temporary folder with a project database as a run has it: the project's
// variables first, then the built-in ones and the environment's; the process's evaluator installed
// as the condition hook. Made at the first use, removed when the program ends.
class EngineSetup {
 public:
  // A function-local static, built on the first call and destroyed at program exit, so all engine
  // benchmarks share one machine and database.
  static EngineSetup& Get() {
    static EngineSetup setup;
    return setup;
  }
  ~EngineSetup() {
    // The hook points at members of this object, which are destroyed only after this body, so it
    // is removed before the machine closes and its folder goes.
    InstallConditionEvaluator(nullptr);
    (void)host::CloseMachine();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  // The body runs after every member below is initialized, so conditions_ already exists when its
  // address is installed.
  EngineSetup() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder.
    folder_ = ::mkdtemp(pattern.data());
    const std::string machine = folder_ + "/machine";
    if (!host::OpenMachine(machine)) std::abort();
    // Creates Program Files\App\app.exe inside the machine's drive_c for the FileExists benchmark.
    std::filesystem::create_directories(machine + "/drive_c/Program Files/App");
    std::ofstream(machine + "/drive_c/Program Files/App/app.exe") << "MZ";
    ConditionsEnabled = true;
    InstallConditionEvaluator(&conditions_);
    TXMLTag project;
    project.Parse(
        "<xo2project><variables><var name='InstallMode' value='full'/>"
        "<var name='DefaultMode' value='full'/><var name='AppName' value='Demo'/>"
        "<var name='A' value='x'/><var name='B' value='x'/><var name='C' value='0'/>"
        "<var name='D' value='3'/><var name='E' value='9'/>"
        "<var name='InstallDir' value='%ProgramFiles%\\%AppName%'/></variables></xo2project>");
    database->Merge(project);
    InitBuiltInVars(*database);
    ImportEnvironment(*database);
  }

 public:
  // The engine's evaluator over a project database, as the database's condition hook.
  TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);

 private:
  // Declaration order matters: environment_ is built from database, evaluator_ from environment_,
  // and the lambda uses evaluator_, so each is declared after what it uses.
  EngineEvalEnvironment environment_{database};
  TxoEvaluator evaluator_{environment_};
  const TConditionEvaluator conditions_ = [this](const std::string& condition) {
    return evaluator_.EvalCondition(condition);
  };
  std::string folder_;
};

void RunEngineCondition(benchmark::State& state, const char* condition) {
  // Makes the machine, the database and the installed hook exist before the object's condition is
  // checked.
  EngineSetup::Get();
  TxoLaunchCondition object;
  object.Condition = condition;
  if (!object.CheckCondition()) state.SkipWithError("the condition should hold");
  for (auto _ : state) benchmark::DoNotOptimize(object.CheckCondition());
  state.SetItemsProcessed(state.iterations());
  // Reports the database's variable count, which includes the built-in and imported environment
  // variables.
  state.counters["variables"] =
      static_cast<double>(EngineSetup::Get().database->Variables.Count());
}

void BM_Engine_CompareTwoVariables(benchmark::State& state) {
  RunEngineCondition(state, "%InstallMode% = %DefaultMode%");
}
BENCHMARK(BM_Engine_CompareTwoVariables);

void BM_Engine_FileExistsOfExpandedPath(benchmark::State& state) {
  // The doubled backslashes are C++ escapes; the condition itself holds single backslashes.
  RunEngineCondition(state, "FileExists('%ProgramFiles%\\App\\app.exe')");
}
BENCHMARK(BM_Engine_FileExistsOfExpandedPath);

void BM_Engine_NestedAndOrOfFiveTerms(benchmark::State& state) {
  RunEngineCondition(state,
                     "(%A% = 'y' and %B% <> 'y') or (not %C% = 1 and (%D% > 5 or %E% >= 7))");
}
BENCHMARK(BM_Engine_NestedAndOrOfFiveTerms);

}  // namespace
}  // namespace tessaly
