// Throughput of the package cipher and the hash: the installation deciphers whole packages.
#include <benchmark/benchmark.h>

#include <vector>

#include "packages/Cipher.h"
#include "packages/Encryption.h"
#include "packages/Haval.h"

namespace tessaly {
namespace {

// Byte i holds the low eight bits of i * 131 + 17, so byte 0 is 17, byte 1 is 148 and byte 2 is
// 23. Because 131 is odd, every 256 bytes contain each byte value once, and every run gets the
// same input.
std::vector<uint8_t> Data(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + 17);
  return data;
}

// One package data stream deciphered in the unpacker's chunk size, as one chain.
void BM_CipherDecrypt(benchmark::State& state) {
  // The chunk is 32 KiB or 1 MiB, and both divide the 1 MiB input exactly: 32 KiB gives 32 calls,
  // and the last one ends at the buffer's end.
  const size_t chunk = static_cast<size_t>(state.range(0));
  const std::vector<uint8_t> input = Data(1 << 20);
  std::vector<uint8_t> output(input.size());
  const CipherKey key = CipherKey::FromText("package password");
  for (auto _ : state) {
    // A new context for each iteration starts the chain from the key. Keeping one context across
    // the chunk calls lets the chain carry on from chunk to chunk.
    CipherContext context;
    CipherInit(context, key);
    for (size_t offset = 0; offset < input.size(); offset += chunk) {
      CipherDecrypt(context, input.data() + offset, output.data() + offset, chunk);
    }
    benchmark::DoNotOptimize(output.data());
  }
  // Throughput counts the 1,048,576 input bytes once per iteration, whatever the chunk size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}
BENCHMARK(BM_CipherDecrypt)->Arg(32 << 10)->Arg(1 << 20);

void BM_CipherDecryptInPlace(benchmark::State& state) {
  std::vector<uint8_t> buffer = Data(1 << 20);
  const CipherKey key = CipherKey::FromText("package password");
  for (auto _ : state) {
    CipherContext context;
    CipherInit(context, key);
    // Input and output are the same buffer, so each iteration deciphers what the last one left
    // behind. The amount of work stays the same.
    CipherDecrypt(context, buffer.data(), buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}
BENCHMARK(BM_CipherDecryptInPlace);

void BM_CipherEncrypt(benchmark::State& state) {
  const std::vector<uint8_t> input = Data(1 << 20);
  std::vector<uint8_t> output(input.size());
  const CipherKey key = CipherKey::FromText("package password");
  for (auto _ : state) {
    CipherContext context;
    CipherInit(context, key);
    CipherEncrypt(context, input.data(), output.data(), input.size());
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}
BENCHMARK(BM_CipherEncrypt);

void BM_HavalHash(benchmark::State& state) {
  const std::vector<uint8_t> input = Data(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    HavalDigest digest = HavalHash(input.data(), input.size());
    benchmark::DoNotOptimize(digest.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.size());
}
// 16 bytes shows the fixed cost of each call, and 1 MiB shows the hash's throughput.
BENCHMARK(BM_HavalHash)->Arg(16)->Arg(1 << 20);

// A project database of 200 KB: key derivation plus one pass of the cipher.
void BM_DecryptProjectDatabase(benchmark::State& state) {
  // The 204,800 pattern bytes become a string, which is passed whole to DecryptProjectDatabase on
  // every iteration.
  const std::vector<uint8_t> bytes = Data(200 << 10);
  const std::string content(bytes.begin(), bytes.end());
  for (auto _ : state) {
    std::string xml = DecryptProjectDatabase(content);
    benchmark::DoNotOptimize(xml.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * content.size());
}
BENCHMARK(BM_DecryptProjectDatabase);

}  // namespace
}  // namespace tessaly

BENCHMARK_MAIN();
