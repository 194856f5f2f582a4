// The installation's worker thread, as the plug-ins reach it: the installation run registers the
// worker that extracts the packages' files while it runs, and the plug-in commands that pause and
// continue the installation act on it. Before a worker exists, and after it is gone, there is
// nothing to pause.
#pragma once

namespace tessaly {

namespace host {
class WorkerThread;
}

// The worker registered now, or null.
host::WorkerThread* CurrentInstallWorker();
// Registers `worker` (not owned; unregister it with null before it is destroyed).
void SetInstallWorker(host::WorkerThread* worker);

// Registers a worker for as long as the object lives.
class ScopedInstallWorker {
 public:
  explicit ScopedInstallWorker(host::WorkerThread* worker) { SetInstallWorker(worker); }
  ~ScopedInstallWorker() { SetInstallWorker(nullptr); }
  ScopedInstallWorker(const ScopedInstallWorker&) = delete;
  ScopedInstallWorker& operator=(const ScopedInstallWorker&) = delete;
};

}  // namespace tessaly
