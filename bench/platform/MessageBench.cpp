// Messages between threads: what one plug-in broadcast from the installation worker costs.
#include <atomic>

#include <benchmark/benchmark.h>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Threading.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"

namespace {

using namespace tessaly::host;

void BM_SendMessageSameThread(benchmark::State& state) {
  RegisterWindowClass({"BenchSame", 0, [](WindowHandle, uint32_t, uintptr_t wp, intptr_t) {
                         return static_cast<intptr_t>(wp);
                       }});
  CreateWindowParams params;
  params.className = "BenchSame";
  const WindowHandle window = CreateWindowEx(params);
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(window, WM_USER, 1, 0));
  DestroyWindow(window);
  UnregisterWindowClass("BenchSame");
}
BENCHMARK(BM_SendMessageSameThread);

// One thread sends, another thread's pump answers: the round trip of a plug-in broadcast from the
// installation worker to the main thread.
void BM_SendMessageAcrossThreads(benchmark::State& state) {
  RegisterWindowClass({"BenchCross", 0, [](WindowHandle, uint32_t, uintptr_t wp, intptr_t) {
                         return static_cast<intptr_t>(wp);
                       }});
  std::atomic<WindowHandle> target{0};
  std::atomic<bool> stop{false};
  Thread pump = Thread::Start([&] {
    CreateWindowParams params;
    params.className = "BenchCross";
    const WindowHandle own = CreateWindowEx(params);
    target = own;
    Message message;
    while (!stop) {
      while (PeekMessage(message, PM_REMOVE)) DispatchMessage(message);
      WaitMessage(1);
    }
    DestroyWindow(own);
  });
  while (!target) Sleep(0);
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(target, WM_USER, 1, 0));
  stop = true;
  pump.Join();
  UnregisterWindowClass("BenchCross");
}
BENCHMARK(BM_SendMessageAcrossThreads);

}  // namespace

BENCHMARK_MAIN();
