// Lookups by name and ID in lists that grow with the project: variables (every expansion), components,
// file information (one per installed file), features in a wide tree, and the load of a project with many variables, whose
// duplicate check looks up every variable read. Sizes grow tenfold so that a cost that is not
// constant per lookup (or linear per load) shows in the rates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "database/XMLTag.h"
#include "database/XOClasses.h"

namespace tessaly {
namespace {

std::string Numbered(const char* prefix, int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%06lld", prefix, static_cast<long long>(i));
  return name;
}

// A project text with `count` distinct variables.
std::string VariablesProject(int64_t count) {
  std::string text = "<xo2project><variables>";
  for (int64_t i = 0; i < count; ++i) {
    text += "<var name=\"" + Numbered("Var", i) + "\" value=\"C:\\Program Files\\App\"/>";
  }
  return text + "</variables></xo2project>";
}

void BM_LoadVariables(benchmark::State& state) {
  const std::string text = VariablesProject(state.range(0));
  TXMLTag document;
  document.Parse(text);
  for (auto _ : state) {
    TxoMainDatabase database;
    database.Merge(document);
    benchmark::DoNotOptimize(database.Variables.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Looks up names spread over the whole list, in upper case as a reference may write them.
template <class Find>
void LookUp(benchmark::State& state, Find find) {
  const int64_t count = state.range(0);
  int64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find(Numbered("", (i * 7919) % count)));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindVariable(benchmark::State& state) {
  TxoMainDatabase database;
  for (int64_t i = 0; i < state.range(0); ++i) {
    TxoVariable& variable = database.Variables.Add();
    variable.SetName(Numbered("Var", i));
    variable.Value = "x";
  }
  LookUp(state, [&](const std::string& n) { return database.Variables.FindByName("VAR" + n); });
}

void BM_FindComponentByID(benchmark::State& state) {
  TxoComponents components(nullptr);
  for (int64_t i = 0; i < state.range(0); ++i) components.Add().SetID(Numbered("c", i));
  LookUp(state, [&](const std::string& n) { return components.FindByID("C" + n); });
}

void BM_FindFileInfo(benchmark::State& state) {
  TxoFileInfos infos(nullptr);
  for (int64_t i = 0; i < state.range(0); ++i) infos.Add().SetName(Numbered("file", i) + ".dll");
  LookUp(state, [&](const std::string& n) { return infos.FindByName("FILE" + n + ".DLL"); });
}

// A wide feature tree: `count` features, ten under each top-level one, looked up by ID as an install
// type's references or the repair mode's silent settings do.
void BM_FindFeature(benchmark::State& state) {
  TxoFeatures features(nullptr);
  for (int64_t i = 0; i < state.range(0); i += 10) {
    TxoFeature& group = features.Add();
    group.SetID(Numbered("f", i));
    for (int64_t j = i + 1; j < i + 10 && j < state.range(0); ++j) {
      group.Features.Add().SetID(Numbered("f", j));
    }
  }
  LookUp(state, [&](const std::string& n) { return features.FindFeature("F" + n); });
}

BENCHMARK(BM_LoadVariables)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindVariable)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindComponentByID)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindFileInfo)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_FindFeature)->Arg(10000)->Arg(100000);

}  // namespace
}  // namespace tessaly
