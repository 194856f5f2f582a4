// The three registry files of one machine folder, loaded on first use and written back when changed.
//
// system.reg holds HKLM, user.reg the current user (HKCU, HKU\S-1-5-21-0-0-0-1000) and userdef.reg
// HKU\.Default. A file that does not exist starts empty. A file with problems (see WineRegistry.h)
// is read-only and never written. Saves are atomic: a temporary file beside the real one, flushed,
// then renamed over it.
//
// Every Tessaly process on a machine shares these files, so a save happens under the machine's
// registry lock: an exclusive flock(2) on ".tessaly-registry.lock" in the machine folder, held from
// looking at the file on disk to recording what was written (Wine's server serialises its clients
// the same way). A process keeps its files in memory between saves, so the engine, which loads once
// and saves at its checkpoints, may find that another Tessaly process saved a file in between. The
// lock file records the state in which the last Tessaly writer left each file; when the file on
// disk is in that state, the save reads it again, makes this process's changes again on it
// (WineRegistryFile::Replay) and writes the result, so neither process loses a write. A file that
// changed in any other way (Wine, an editor) is not written, and neither is a folder that a running
// wineserver holds: Tessaly never overwrites what someone else wrote outside the lock.
//
// A MachineRegistry object has no lock of its own for threads: the open machine's registry is
// reached only through CurrentRegistry(), which holds the machine's mutex (see there).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "platform/WineRegistry.h"

namespace tessaly::host {

enum class Hive { kMachine, kUser, kUserDefault };

inline constexpr std::u16string_view kCurrentUserSid = u"S-1-5-21-0-0-0-1000";

class MachineRegistry {
 public:
  explicit MachineRegistry(std::string folder);
  MachineRegistry(const MachineRegistry&) = delete;
  MachineRegistry& operator=(const MachineRegistry&) = delete;

  // The file of a hive, loaded on first use.
  WineRegistryFile& File(Hive hive);
  // The file's name in the folder ("system.reg") and the root its header names.
  static std::string_view FileName(Hive hive);
  static std::u16string RootPath(Hive hive);

  // Whether the hive may be written; the failure names the file's problems.
  Status Writable(Hive hive);
  // Loads all three files; the failure lists every problem found.
  Status Check();
  // Writes every changed file under the machine's registry lock, merging with what other Tessaly
  // processes saved meanwhile. The failure names each file that could not be written.
  Status Flush();
  // Forgets the changes not written yet: the files are read again on their next use.
  void DiscardChanges();

  // What tells whether someone else replaced or changed a file.
  struct DiskState {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const DiskState&) const = default;
    static std::optional<DiskState> Of(const std::string& path);
  };

 private:
  friend void RemoveStaleRegistryTemporaries(const std::string& folder, int64_t minimumAge);
  class Lock;
  struct Slot {
    std::unique_ptr<WineRegistryFile> file;
    std::optional<DiskState> onDisk;  // as loaded or last written; empty when the file was missing
  };

  std::string PathOf(Hive hive) const;
  Slot Read(Hive hive);
  void Load(Hive hive);
  std::string FallbackArch();
  Status Save(Hive hive, Lock& lock);
  Status MergeWithDisk(Hive hive);

  std::string folder_;
  std::array<Slot, 3> slots_;
};

// Removes the temporary files that a save killed between writing and renaming left in the machine
// folder: only regular files named as this layer's saves name them (".user.reg.<8 hex digits>.tmp",
// and "reg<hex digits>.tmp" of earlier versions, which is also the name of Wine's own). This layer
// writes its temporaries only while it holds the registry lock, so with the lock taken here any of
// them is a dead save's, whatever its age; the other names (and ours, when the lock cannot be
// taken) go only when they are older than `minimumAge` seconds, since a save in progress takes a
// moment, never minutes. Called when a machine is opened, after the check that no wineserver holds it.
void RemoveStaleRegistryTemporaries(const std::string& folder, int64_t minimumAge = 10 * 60);

// The registry of the open machine (owned by the machine; see Machine.h) with the machine's registry
// mutex held for as long as the object lives, or nothing when no machine is open.
//
// The registry may be used from any thread, as Windows' registry functions may: the installation's
// worker thread (file extraction, shared-file counters, assemblies) and the main thread (plug-in
// services, the other installation steps) both write to it. Each registry call holds the mutex for
// its whole job, loads and saves included, so calls never interleave. Opening and closing the
// machine happen on the main thread while no other thread uses the machine.
class RegistryAccess {
 public:
  RegistryAccess(std::unique_lock<std::mutex> lock, MachineRegistry* registry)
      : lock_(std::move(lock)), registry_(registry) {}
  explicit operator bool() const { return registry_ != nullptr; }
  MachineRegistry& operator*() const { return *registry_; }
  MachineRegistry* operator->() const { return registry_; }

 private:
  std::unique_lock<std::mutex> lock_;
  MachineRegistry* registry_;
};
RegistryAccess CurrentRegistry();

}  // namespace tessaly::host
