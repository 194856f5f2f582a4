// Evaluations per second of typical conditions, with variables held in memory.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "expr/Evaluator.h"

namespace tessaly {
namespace {

// Variables by exact name; every other question has a fixed answer.
class MemoryEnvironment : public EvalEnvironment {
 public:
  std::unordered_map<std::string, std::string> variables = {
      {"A", "x"}, {"B", "x"}, {"C", "0"}, {"D", "3"}, {"E", "9"}, {"V", "1.2.3.5"}};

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
  if (!evaluator.EvalCondition(condition)) state.SkipWithError("the condition should hold");
  for (auto _ : state) benchmark::DoNotOptimize(evaluator.EvalCondition(condition));
  state.SetItemsProcessed(state.iterations());
}

void BM_CompareTwoVariables(benchmark::State& state) { RunCondition(state, "%A% = %B%"); }
BENCHMARK(BM_CompareTwoVariables);

void BM_NestedAndOrOfFiveTerms(benchmark::State& state) {
  RunCondition(state, "(%A% = 'y' and %B% <> 'y') or (not %C% = 1 and (%D% > 5 or %E% >= 7))");
}
BENCHMARK(BM_NestedAndOrOfFiveTerms);

void BM_FunctionCallCondition(benchmark::State& state) {
  RunCondition(state, "CompareVersion(%V%, '1.2.3.4') >= 0 and ActiveInstallType = 'Typical'");
}
BENCHMARK(BM_FunctionCallCondition);

void BM_LiteralComparison(benchmark::State& state) { RunCondition(state, "1 = 1"); }
BENCHMARK(BM_LiteralComparison);

}  // namespace
}  // namespace tessaly
