// Loading and saving a registry file the size of a populated Wine machine's system.reg (about
// 9,000 keys, 1.7 MB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/WineRegistry.h"

namespace {

using tessaly::host::WineRegistryFile;

// A canonical file of `keys` keys in sorted order, with strings, dwords and wrapped hex data.
std::string SyntheticSystemReg(int keys) {
  // The header sets the key root and the architecture before the first key. Backslashes in the
  // text are doubled, as they are in the file.
  std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
  char line[256];
  for (int k = 0; k < keys; ++k) {
    // Numbers are zero-padded and grow with k, and each group of 100 keys shares one Vendor
    // number: k = 250 gives Vendor002\\Key00250. The keys therefore come out in sorted order.
    std::snprintf(line, sizeof line, "\n[Software\\\\Vendor%03d\\\\Product\\\\Key%05d] 1797082488\n#time=1dd8a3d8f05383c\n",
                  k / 100, k);
    text += line;
    text += "\"Name\"=\"C:\\\\Program Files\\\\Some Vendor\\\\Some Product\\\\file.dll\"\n";
    text += "\"Flags\"=dword:00000001\n";
    text += "\"Path\"=str(2):\"%SystemRoot%\\\\system32\\\\caf\\xe9\"\n";
    // Every fourth key, 2,250 of the 9,000, gets a 50-byte hex value wrapped over three lines,
    // each ending in a backslash continuation.
    if (k % 4 == 0) {
      text += "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
              "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\n"
              "  2f,30,31\n";
    }
  }
  return text;
}

const std::string& Text() {
  // Built on the first call and then shared by every benchmark in the process.
  static const std::string text = SyntheticSystemReg(9000);
  return text;
}

void BM_LoadSystemReg(benchmark::State& state) {
  for (auto _ : state) {
    WineRegistryFile file = WineRegistryFile::Parse(Text(), "system.reg", u"REGISTRY\\Machine");
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_LoadSystemReg)->Unit(benchmark::kMillisecond);

void BM_SaveSystemRegUnchanged(benchmark::State& state) {
  const WineRegistryFile file = WineRegistryFile::Parse(Text(), "system.reg", u"REGISTRY\\Machine");
  // Same as the canonical save below, except that this file keeps the text it was parsed from.
  for (auto _ : state) benchmark::DoNotOptimize(file.Serialize(""));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_SaveSystemRegUnchanged)->Unit(benchmark::kMillisecond);

void BM_SaveSystemRegCanonical(benchmark::State& state) {
  WineRegistryFile file = WineRegistryFile::Parse(Text(), "system.reg", u"REGISTRY\\Machine");
  // With the parsed text dropped, Serialize has to write every key from the parsed structure.
  file.ForgetOriginalText();
  for (auto _ : state) benchmark::DoNotOptimize(file.Serialize(""));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_SaveSystemRegCanonical)->Unit(benchmark::kMillisecond);

// Keys created in reverse order: every insertion lands before all its siblings.
void BM_CreateKeysReverseOrder(benchmark::State& state) {
  for (auto _ : state) {
    WineRegistryFile file(u"REGISTRY\\Machine");
    // k runs from n - 1 down to 0. The letter repeats every 26 keys, but the character at 0x4E00 +
    // k is unique to each key, so no name repeats. For example, k = 27 gives B followed by U+4E1B,
    // and k = 9999 reaches U+751F.
    for (int k = static_cast<int>(state.range(0)); k-- > 0;) {
      file.CreateKey(u"Software\\Many\\Key" + std::u16string(1, static_cast<char16_t>(u'A' + k % 26)) +
                     std::u16string(1, static_cast<char16_t>(0x4e00 + k)));
    }
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_CreateKeysReverseOrder)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
