// The sequence's view of the installation packages. Package 0 is the engine itself with the
// appended package.
#pragma once

#include <cstddef>
#include <string>

namespace tessaly {

class PackagePhases {
 public:
  // Writes the unpacker library carried in the engine to `path`; false when it is not carried or
  // cannot be written.
  virtual bool WriteUnpackerLibrary(const std::string& path) = 0;
  // Appends package 0 with the full file name `exePath`, needed.
  virtual void AddMainPackage(const std::string& exePath) = 0;
  virtual size_t PackageCount() = 0;
  // A further package's full file name: its name with ".xop", absolute against the current folder.
  virtual void SetPackageFileFromName(size_t index) = 0;
  virtual bool VerifyPackage(size_t index) = 0;  // false: it has shown its message
  virtual bool PreparePackages() = 0;            // every package not yet prepared
  virtual bool LoadPackageDatabase(size_t index) = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~PackagePhases() = default;
};

}  // namespace tessaly
