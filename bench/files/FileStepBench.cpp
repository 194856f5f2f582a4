// The extraction pass against cabextract, on the same cabinet in the same run.
//
// Usage: file_step_bench DATA WORK [MAX_FILES] [RUNS]
//   DATA       a folder whose files (sorted by path, at most MAX_FILES) become one component's files
//   WORK       an empty folder for the package, the machine folders and cabextract's output
// Builds one MSZIP package of the files, then, RUNS times each, extracts it with the file step into
// a fresh machine folder (one item "*.*" to "C:\App\*.*", the unpacker library of this build) and
// with `cabextract -q`. Each extraction runs in a child process of its own, so its peak memory is
// its own. Prints one line: files, bytes, the median wall times, their ratio and the peak memories.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/XOClasses.h"
#include "install/Actions.h"
#include "install/FileInstall.h"
#include "install/UninstallLog.h"
#include "authoring/PackageWriter.h"
#include "platform/Machine.h"
#include "platform/Path.h"

namespace fs = std::filesystem;
using namespace tessaly;

namespace {

std::vector<fs::path> ListFiles(const fs::path& data, size_t maxFiles) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.size() > maxFiles) files.resize(maxFiles);
  return files;
}

bool BuildPackage(const fs::path& data, const std::vector<fs::path>& files, const fs::path& work) {
  builder::PackageContent content;
  content.fileName = "bench";
  for (const fs::path& file : files) {
    builder::PackageEntry entry;
    std::string relative = fs::relative(file, data).string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    entry.file.name = "data\\Main\\" + relative;
    entry.file.size = static_cast<uint32_t>(fs::file_size(file));
    entry.file.date = 0x5A21;
    entry.file.time = 0x6000;
    entry.hostPath = file.string();
    content.data.push_back(std::move(entry));
  }
  builder::PackageOptions options;
  options.outputFolder = work.string();
  std::vector<std::unique_ptr<builder::OutputFile>> outputs;
  const std::string error = builder::WritePackage(content, options, outputs);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  for (auto& output : outputs) {
    if (!output->Commit()) return false;
  }
  return true;
}

// The pass alone, without making the fresh machine folder and writing its registry at the end.
bool ExtractWithFileStep(const fs::path& work, const fs::path& machine, uint64_t bytes,
                         double& passSeconds) {
  if (!host::OpenMachine(machine.string()).ok()) return false;
  TXMLObjectPtr<TxoMainDatabase> database = TXMLObject::Create<TxoMainDatabase>(nullptr);
  database->TempBackupPath = "C:\\windows\\temp\\bench\\backup\\";
  TxoComponent& component = database->Components.Add();
  component.SetID("Main");
  component.Package = "bench";
  TxoFile& item = component.Files.Add();
  item.Src = "*.*";
  item.Dst = "C:\\App\\*.*";
  TxoPackage& package = database->Packages.Add();
  package.SetFileName("bench");
  package.FullFileName = host::WindowsPathFromHost((work / "bench").string());
  package.DataSize = static_cast<int32_t>(bytes);
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  actions->Database = database.get();
  TUninstallLog log;
  FileStepServices services;
  services.unpackerLibrary = host::WindowsPathFromHost(TESSALY_BENCH_UNPACK_LIBRARY);
  TFileStep step(*database, *actions, log, services);
  const auto start = std::chrono::steady_clock::now();
  const bool ok = step.ExtractPackages();
  passSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return host::CloseMachine().ok() && ok;
}

// Runs a program through /usr/bin/time: its wall time, peak memory and standard output. A small
// process forks it, so the peak is the program's own and not this process's.
struct Timed {
  double seconds = 0;
  long peakKb = 0;
  std::string output;
  bool ok = false;
};

Timed RunTimed(const std::vector<std::string>& command) {
  std::string line = "/usr/bin/time -f '%e %M' -o /dev/fd/3";
  for (const std::string& argument : command) line += " '" + argument + "'";
  int timing[2];
  if (pipe(timing) != 0) return {};
  line += " 3>&" + std::to_string(timing[1]);
  Timed timed;
  FILE* program = popen(line.c_str(), "r");
  close(timing[1]);
  if (program == nullptr) return {};
  char buffer[256];
  while (fgets(buffer, sizeof buffer, program) != nullptr) timed.output += buffer;
  timed.ok = pclose(program) == 0;
  FILE* times = fdopen(timing[0], "r");
  timed.ok = timed.ok && times != nullptr && std::fscanf(times, "%lf %ld", &timed.seconds, &timed.peakKb) == 2;
  if (times != nullptr) std::fclose(times);
  return timed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--extract") {
    // One extraction in a process of its own: prints the pass's own seconds.
    double pass = 0;
    if (!ExtractWithFileStep(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), pass)) return 1;
    std::printf("%.3f\n", pass);
    return 0;
  }
  if (argc < 3 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: %s DATA WORK [MAX_FILES] [RUNS]\n", argv[0]);
    return argc < 3 ? 2 : 0;
  }
  const fs::path data = fs::absolute(argv[1]);
  const fs::path work = fs::absolute(argv[2]);
  const size_t maxFiles = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : SIZE_MAX;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  const std::vector<fs::path> files = ListFiles(data, maxFiles);
  uint64_t bytes = 0;
  for (const fs::path& file : files) bytes += fs::file_size(file);
  if (!BuildPackage(data, files, work)) return 1;

  std::vector<double> ours;
  std::vector<double> theirs;
  long oursPeak = 0;
  long theirsPeak = 0;
  const std::string self = fs::canonical("/proc/self/exe").string();
  for (int run = 0; run < runs; ++run) {
    const fs::path machine = work / ("machine" + std::to_string(run));
    const Timed step = RunTimed({self, "--extract", work.string(), machine.string(), std::to_string(bytes)});
    fs::remove_all(machine);
    const fs::path out = work / "cabextract";
    const Timed cab = RunTimed({"cabextract", "-q", "-d", out.string(), (work / "bench").string()});
    fs::remove_all(out);
    if (!step.ok || !cab.ok) {
      std::fprintf(stderr, "a run failed (file step %d, cabextract %d)\n", step.ok, cab.ok);
      return 1;
    }
    ours.push_back(std::strtod(step.output.c_str(), nullptr));
    theirs.push_back(cab.seconds);
    oursPeak = std::max(oursPeak, step.peakKb);
    theirsPeak = std::max(theirsPeak, cab.peakKb);
  }
  const double a = Median(ours);
  const double b = Median(theirs);
  std::printf("%8zu files %8.1f MB   file step %7.2f s   cabextract %7.2f s   ratio %5.2f   peak %6ld KB / %6ld KB\n",
              files.size(), static_cast<double>(bytes) / (1024 * 1024), a, b, a / b, oursPeak, theirsPeak);
  return 0;
}
