// INI files at the sizes an uninstall log reaches: one "CopyFiles" key per installed file.
//
//   cmake --preset bench && cmake --build --preset bench --target support_bench
//   build/bench/bench/support_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "support/IniFile.h"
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
    if (!host::OpenMachine(folder_ + "/machine").ok())
      throw std::runtime_error("cannot open machine");
  }
  ~BenchMachine() {
    (void)host::CloseMachine();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string HostPath(const std::string& name) const {
    return folder_ + "/machine/drive_c/" + name;
  }

 private:
  std::string folder_;
};

BenchMachine& Machine() {
  static BenchMachine machine;
  return machine;
}

std::string InstalledFile(int64_t i) {
  return "C:\\Program Files\\Example Application\\modules\\component" + std::to_string(i) + ".dll";
}

// Keys written into one section of an in-memory file: the cost must grow linearly.
void BM_WriteKeysInMemory(benchmark::State& state) {
  for (auto _ : state) {
    TrkIniFile ini("");
    for (int64_t i = 0; i < state.range(0); ++i) ini.WriteString("CopyFiles", InstalledFile(i), "");
    benchmark::DoNotOptimize(ini.Modified());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteKeysInMemory)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// The uninstall log as the engine writes it: 100,000 keys through the INI cache, then the flush.
void BM_UninstallLogWriteAndFlush(benchmark::State& state) {
  Machine();
  const std::string log = "C:\\Program Files\\Example Application\\install.log";
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      IniWriteString(log, "CopyFiles", InstalledFile(i), "");
    }
    if (!IniFlushAll()) state.SkipWithError("flush failed");
    state.PauseTiming();
    std::filesystem::remove(Machine().HostPath("Program Files/Example Application/install.log"));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UninstallLogWriteAndFlush)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every key of a large section read back by name.
void BM_ReadKeysInMemory(benchmark::State& state) {
  TrkIniFile ini("");
  for (int64_t i = 0; i < state.range(0); ++i) ini.WriteString("CopyFiles", InstalledFile(i), "x");
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      benchmark::DoNotOptimize(ini.ReadString("CopyFiles", InstalledFile(i), ""));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadKeysInMemory)->Arg(100000)->Unit(benchmark::kMillisecond);

// Loading a 5 MB file: 50 sections of about 1,400 lines each.
void BM_Load5MB(benchmark::State& state) {
  Machine();
  const std::string hostPath = Machine().HostPath("big.ini");
  std::string text;
  for (int section = 0; text.size() < 5 * 1024 * 1024; ++section) {
    text += "[Section" + std::to_string(section) + "]\r\n";
    for (int line = 0; line < 1400; ++line) {
      text += "key" + std::to_string(line) + " = " + InstalledFile(line) + "\r\n";
    }
    text += "; a comment\r\n\r\n";
  }
  std::ofstream(hostPath, std::ios::binary) << text;
  IniOptions options;
  options.trimEquals = options.skipNoEquals = options.skipComments = options.readOnly = true;
  for (auto _ : state) {
    TrkIniFile ini("C:\\big.ini", options);
    if (!ini.LoadStatus().ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ini.Sections().Count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Load5MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaly

BENCHMARK_MAIN();
