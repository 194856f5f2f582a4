// The version resource of Windows PE files, read from the file's bytes.
//
// A package's files are Windows programs and libraries even when the engine runs on Linux, so their
// version is read here rather than by loading them: the DOS header leads to the PE header, its
// resource directory to the RT_VERSION resource, and that to the VS_FIXEDFILEINFO record that
// GetFileVersionInfoA/VerQueryValueA("\\") would give. Both image kinds (PE32 and PE32+) are read.
// Every offset read from the file is checked against the file's size, so a truncated or hostile
// file gives "no version", never a read outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// Random access to the bytes of a file or of a buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `size` bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
};

// A ByteSource over bytes in memory (the view must outlive the source).
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override;

 private:
  std::string_view bytes_;
};

// The file version of VS_FIXEDFILEINFO: dwFileVersionMS and dwFileVersionLS.
struct FixedFileVersion {
  uint32_t mostSignificant = 0;
  uint32_t leastSignificant = 0;

  // "%d.%d.%d.%d" of the four 16-bit parts, most significant first.
  std::string Text() const;
  friend bool operator==(const FixedFileVersion&, const FixedFileVersion&) = default;
};

// Whether the bytes are a Win32 module: "MZ" at the start of the first 64 bytes, a non-zero header
// offset at byte 60 that lies below the size, and "PE\0\0" at that offset.
bool IsWin32Module(ByteSource& source);

// The fixed file version of a PE image; empty when the file is no PE image, has no version
// resource, or the resource is not a VS_VERSION_INFO block with a valid fixed part.
std::optional<FixedFileVersion> ReadFixedFileVersion(ByteSource& source);

}  // namespace tessaly
