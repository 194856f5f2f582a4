// The install action log and the uninstall log at the sizes a large installation reaches: the file
// step records every file (AddFile), asks whether it is recorded yet (FindFile) and whether the
// uninstall log holds it (IsLogged), once per file. Each must cost the same per file at 100,000
// files as at 25,000: the reported complexity is linear.
//
//   cmake --preset bench && cmake --build --preset bench --target install_bench
//   build/bench/bench/install_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "install/Actions.h"
#include "install/UninstallLog.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "support/RegIni.h"

namespace tessaly {
namespace {

// A fresh machine in a temporary folder for the whole run.
class BenchMachine {
 public:
  BenchMachine() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tessaly-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    if (!host::OpenMachine(folder_ + "/machine").ok()) {
      throw std::runtime_error("cannot open machine");
    }
    host::CreateDirectory("C:\\App");
  }
  ~BenchMachine() {
    (void)host::CloseMachine();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

BenchMachine& Machine() {
  static BenchMachine machine;
  return machine;
}

std::string InstalledFile(int64_t i) {
  return "C:\\App\\modules\\component" + std::to_string(i) + ".dll";
}

TXMLObjectPtr<TInstallActions> NewLog() {
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  actions->Database = nullptr;
  actions->Services.showError = [](std::string_view) {};
  return actions;
}

// Recording new files (none exists yet, so nothing is backed up), each after asking whether the
// log holds it already, as the file step does.
void BM_AddFile(benchmark::State& state) {
  Machine();
  for (auto _ : state) {
    TXMLObjectPtr<TInstallActions> actions = NewLog();
    for (int64_t i = 0; i < state.range(0); ++i) {
      const std::string file = InstalledFile(i);
      if (actions->FindFile(file) == nullptr) actions->AddFile(file, {}, true);
    }
    benchmark::DoNotOptimize(actions->Count());
    state.PauseTiming();
    actions.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddFile)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Every file of a full log looked up by name, in another case than it was recorded.
void BM_FindFile(benchmark::State& state) {
  Machine();
  TXMLObjectPtr<TInstallActions> actions = NewLog();
  for (int64_t i = 0; i < state.range(0); ++i) {
    actions->AddAction<TInstallFile>().SetFileName(InstalledFile(i));
    actions->AddAction<TInstallFolder>().Folder = InstalledFile(i);
  }
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      std::string file = InstalledFile(i);
      file[0] = 'c';
      benchmark::DoNotOptimize(actions->FindFile(file));
    }
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindFile)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Writing every file into the uninstall log's "CopyFiles" and asking for each afterwards.
void BM_WriteAndIsLogged(benchmark::State& state) {
  Machine();
  TUninstallLog log;
  log.SetPath("C:\\App\\install.log");
  log.EnableUninstallLog();
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      const std::string file = InstalledFile(i);
      if (!log.IsLogged(kLogCopyFiles, file)) log.WriteEntry(kLogCopyFiles, file, "");
    }
    for (int64_t i = 0; i < state.range(0); ++i) {
      if (!log.IsLogged(kLogCopyFiles, InstalledFile(i))) state.SkipWithError("a key is missing");
    }
    state.PauseTiming();
    IniFlushAll();
    host::DeleteFile("C:\\App\\install.log");
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteAndIsLogged)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Replacing existing files: each is backed up (a copy) and deleted.
void BM_AddFileReplacing(benchmark::State& state) {
  Machine();
  TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  database->TempBackupPath = "C:\\App\\backups\\";
  for (auto _ : state) {
    state.PauseTiming();
    host::CreateDirectory("C:\\App\\old");
    for (int64_t i = 0; i < state.range(0); ++i) {
      host::WriteWholeFile("C:\\App\\old\\f" + std::to_string(i), "old content");
    }
    TXMLObjectPtr<TInstallActions> actions = NewLog();
    actions->Database = database.get();
    state.ResumeTiming();
    for (int64_t i = 0; i < state.range(0); ++i) {
      actions->AddFile("C:\\App\\old\\f" + std::to_string(i), {}, true);
    }
    state.PauseTiming();
    actions->Rollback();  // puts the files back and removes the backups
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddFileReplacing)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaly

BENCHMARK_MAIN();
