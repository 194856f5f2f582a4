// The whole machine folder as comparable text: each file's bytes, time, attributes and mode as
// Windows sees them, each folder and link, and the registry's keys and values once flushed. Two
// snapshots are equal when a run left the machine as it was.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "support/RegIni.h"

namespace tessaly::test {

// A registry file without the times at which its keys were last written: Windows, too, changes a
// key's time when a value or sub key is removed again.
inline std::string RegistryWithoutKeyTimes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string result;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#time=", 0) == 0) continue;
    if (!line.empty() && line.front() == '[') line.erase(line.rfind(']') + 1);
    result += line + "\n";
  }
  return result;
}

// `skip`: a folder below the machine (relative, with "/") that belongs to the engine's own run,
// such as its temporary folder, and is left out.
inline std::map<std::string, std::string> MachineSnapshot(const std::string& machine,
                                                          const std::string& skip = "") {
  namespace fs = std::filesystem;
  EXPECT_TRUE(host::Registry::Flush());
  EXPECT_TRUE(IniFlushAll());
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(machine); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    const std::string relative = path.lexically_relative(machine).string();
    if (!skip.empty() && relative.rfind(skip, 0) == 0) continue;
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
      entries[relative] = "link " + fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
      entries[relative] = "folder";
    } else if (relative.rfind("drive_c/", 0) == 0) {
      const std::string windowsPath = host::WindowsPathFromHost(path.string());
      std::ifstream in(path, std::ios::binary);
      entries[relative] =
          std::to_string(host::LastWriteTime(windowsPath).value_or(0)) + " " +
          std::to_string(host::FileAttributes(windowsPath).value_or(0)) + " " +
          std::to_string(static_cast<unsigned>(status.permissions())) + " " +
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (path.extension() == ".reg") {
      entries[relative] = RegistryWithoutKeyTimes(path);
    } else if (path.filename() != ".tessaly-registry.lock") {
      std::ifstream in(path, std::ios::binary);
      entries[relative] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return entries;
}

// The entries that differ, for a readable failure.
inline std::string SnapshotDifferences(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
  std::string text;
  for (const auto& [path, entry] : before) {
    const auto found = after.find(path);
    if (found == after.end()) {
      text += "gone: " + path + "\n";
    } else if (found->second != entry) {
      // Around the first byte that differs, which in a registry file is the value that changed.
      const std::string& now = found->second;
      size_t at = 0;
      while (at < entry.size() && at < now.size() && entry[at] == now[at]) ++at;
      const size_t from = at > 100 ? at - 100 : 0;
      text += "changed: " + path + "\n--- before\n" + entry.substr(from, 300) + "\n--- after\n" +
              now.substr(from, 300) + "\n";
    }
  }
  for (const auto& [path, entry] : after) {
    if (!before.count(path)) text += "new: " + path + "\n";
  }
  return text;
}

}  // namespace tessaly::test
