// The three registry files of one machine folder, loaded on first use and written back when changed.
//
// system.reg holds HKLM, user.reg the current user (HKCU, HKU\S-1-5-21-0-0-0-1000) and userdef.reg
// HKU\.Default. A file that does not exist starts empty. A file with problems (see WineRegistry.h)
// is read-only and never written; a file that changed on disk since it was loaded, or a folder that a
// running wineserver holds, is not written either, so Tessaly never overwrites what someone else
// wrote. Saves are atomic: a temporary file beside the real one, flushed, then renamed over it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
  // Writes every changed file. The failure names each file that could not be written.
  Status Flush();

 private:
  // What tells whether someone else replaced or changed a file.
  struct DiskState {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const DiskState&) const = default;
    static std::optional<DiskState> Of(const std::string& path);
  };
  struct Slot {
    std::unique_ptr<WineRegistryFile> file;
    std::optional<DiskState> onDisk;  // as loaded or last written; empty when the file was missing
  };

  std::string PathOf(Hive hive) const;
  void Load(Hive hive);
  std::string FallbackArch();
  Status Save(Hive hive);

  std::string folder_;
  std::array<Slot, 3> slots_;
};

// Removes the temporary files that a save killed between writing and renaming left in the machine
// folder: only regular files named as this layer's saves name them (".user.reg.<8 hex digits>.tmp",
// and "reg<hex digits>.tmp" of earlier versions, which is also the name of Wine's own), and only
// when they are older than `minimumAge` seconds, since a save in progress takes a moment, never
// minutes. Called when a machine is opened, after the check that no wineserver holds it.
void RemoveStaleRegistryTemporaries(const std::string& folder, int64_t minimumAge = 10 * 60);

// The registry of the open machine (owned by the machine; see Machine.h); nullptr when no machine is
// open.
MachineRegistry* CurrentRegistry();

}  // namespace tessaly::host
