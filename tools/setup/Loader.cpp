// tessaly-setup as an optimised build ships it: a small loader that carries the engine as a raw
// deflate stream. A package's cabinet must start within the setup program's first bytes, and
// deflated the engine takes about half its room. The loader decodes the engine into an anonymous
// memory file and executes it in its own place: the same process, arguments and environment, plus
// the setup program's own path, which the engine's memory file can no longer tell it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "packages/PackageLimits.h"
#include "platform/EmbeddedFile.h"
#include "platform/ProgramImage.h"
#include "support/Inflate.h"

// The engine lies in the read-only data between two symbols; the build gives the deflated file's
// path (TESSALY_ENGINE_FILE) and makes this file depend on it.
TESSALY_EMBED(tessaly_engine, TESSALY_ENGINE_FILE);

extern "C" {
extern const char tessaly_engine_begin[];
extern const char tessaly_engine_end[];
}

namespace {

// The engine's own exit code for a failed run.
constexpr int kExitFailure = 255;
// An engine above this size is a broken build, not a program to run.
constexpr size_t kLargestEngine = size_t{64} << 20;

int Fail(const char* what) {
  std::fprintf(stderr, "%s %s\n", tessaly::kLoaderMark, what);
  return kExitFailure;
}

int FailToStart() {
  std::fprintf(stderr, "%s cannot start: %s\n", tessaly::kLoaderMark, std::strerror(errno));
  return kExitFailure;
}

}  // namespace

int main(int, char** argv) {
  if (!tessaly::host::program_image::NameRunningProgram()) return Fail("cannot find its own file");
  const auto engine = tessaly::InflateRaw(
      std::string_view(tessaly_engine_begin,
                       static_cast<size_t>(tessaly_engine_end - tessaly_engine_begin)),
      kLargestEngine);
  if (!engine) return Fail("is damaged");

  tessaly::host::program_image::RunInPlace(*engine, argv);
  return FailToStart();
}
