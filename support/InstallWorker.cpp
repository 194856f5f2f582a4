#include "support/InstallWorker.h"

#include <atomic>

namespace tessaly {

namespace {

// Set on the main thread, read by plug-in commands, which may come from a plug-in's own thread.
std::atomic<host::WorkerThread*> gWorker{nullptr};

}  // namespace

host::WorkerThread* CurrentInstallWorker() { return gWorker.load(std::memory_order_acquire); }

void SetInstallWorker(host::WorkerThread* worker) {
  gWorker.store(worker, std::memory_order_release);
}

}  // namespace tessaly
