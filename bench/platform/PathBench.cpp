// Resolving Windows paths on the host, and folders of 100,000 entries: filling one through the
// layer and searching it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/linux/FolderIndex.h"

namespace {

namespace fs = std::filesystem;
using namespace tessaly::host;

constexpr int kBigFolder = 100000;

// One machine in a temporary folder for the whole run, with a deep tree and a folder of 100,000
// files made directly on the host.
class BenchMachine {
 public:
  BenchMachine() {
    char pattern[] = "/tmp/tessaly-bench-XXXXXX";
    root_ = mkdtemp(pattern);
    if (!OpenMachine(root_ + "/machine").ok()) std::abort();
    const std::string drive = root_ + "/machine/drive_c";
    fs::create_directories(drive + "/Program Files/Vendor Name/Product/bin");
    for (int i = 0; i < 200; ++i) std::ofstream(drive + "/Program Files/Vendor Name/Product/bin/file" + std::to_string(i) + ".dll");
    fs::create_directories(drive + "/big");
    for (int i = 0; i < kBigFolder; ++i) std::ofstream(drive + "/big/Entry" + std::to_string(i) + (i % 2 ? ".txt" : ".dat"));
  }
  ~BenchMachine() {
    (void)CloseMachine();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

BenchMachine& Machine() {
  static BenchMachine machine;
  return machine;
}

void BM_HostPathExactSpelling(benchmark::State& state) {
  Machine();
  for (auto _ : state) benchmark::DoNotOptimize(HostPath("C:\\Program Files\\Vendor Name\\Product\\bin\\file123.dll"));
}
BENCHMARK(BM_HostPathExactSpelling);

void BM_HostPathOtherCase(benchmark::State& state) {
  Machine();
  for (auto _ : state) benchmark::DoNotOptimize(HostPath("C:\\PROGRAM FILES\\VENDOR NAME\\PRODUCT\\BIN\\FILE123.DLL"));
}
BENCHMARK(BM_HostPathOtherCase);

// A new name in the folder of 100,000 entries: answered by the folder's index once it is built.
void BM_HostPathNewNameInBigFolder(benchmark::State& state) {
  Machine();
  for (auto _ : state) benchmark::DoNotOptimize(HostPath("C:\\big\\New File.txt"));
}
BENCHMARK(BM_HostPathNewNameInBigFolder);

// Building that index: the whole folder read once.
void BM_IndexBigFolder(benchmark::State& state) {
  Machine();
  for (auto _ : state) {
    FolderIndex::Clear();
    benchmark::DoNotOptimize(HostPath("C:\\big\\New File.txt"));
  }
  state.SetItemsProcessed(state.iterations() * kBigFolder);
}
BENCHMARK(BM_IndexBigFolder)->Unit(benchmark::kMillisecond);

// Creating n new files in one folder through the layer; the time per file stays flat as n grows.
void BM_CreateFilesInOneFolder(benchmark::State& state) {
  const std::string folder = Machine().root() + "/machine/drive_c/fill";
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(folder);
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) {
      benchmark::DoNotOptimize(File::Open("C:\\fill\\New" + std::to_string(i) + ".bin", File::Access::kWrite,
                                          File::Disposition::kCreateNew));
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CreateFilesInOneFolder)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void SearchBigFolder(benchmark::State& state, const char* pattern) {
  Machine();
  int64_t found = 0;
  for (auto _ : state) {
    std::optional<FolderSearch> search = FolderSearch::Start(pattern);
    if (!search) continue;
    do {
      ++found;
    } while (search->Next());
  }
  state.SetItemsProcessed(state.iterations() * kBigFolder);
  state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}

void BM_SearchBigFolderAll(benchmark::State& state) { SearchBigFolder(state, "C:\\big\\*.*"); }
BENCHMARK(BM_SearchBigFolderAll)->Unit(benchmark::kMillisecond);

void BM_SearchBigFolderPattern(benchmark::State& state) { SearchBigFolder(state, "C:\\big\\entry?9*.TXT"); }
BENCHMARK(BM_SearchBigFolderPattern)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
