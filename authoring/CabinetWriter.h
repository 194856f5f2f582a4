// CabinetWriter: Microsoft Cabinet files (CFHEADER, CFFOLDER, CFFILE, CFDATA), stored or MSZIP,
// alone or as a set of cabinets, streamed so that a package of any size passes through a small
// buffer.
//
// What the readers (libmspack, cabextract, gcab) rely on, and the writer keeps:
// - MSZIP blocks hold at most 32768 uncompressed bytes, every block but a folder's last exactly
//   that many; each block is "CK" and one complete deflate stream whose dictionary is the previous
//   block of the folder.
// - Every CFDATA carries its checksum, computed over the plain payload.
// - A folder that continues into the next cabinet is cut inside a block: the first part ends the
//   cabinet with an uncompressed size of 0, the rest begins the next one. The files that reach
//   into the cut block are listed in both cabinets ("continued to next", "continued from
//   previous"), and the folder ends with the file in progress, because a reader drops any other
//   file of a continued folder. Cabinets also end at a file boundary, with the folder closed,
//   when their header would outgrow the volume or hold more than 65535 files.
// - Payloads of enciphered folders are enciphered as one chain, in the order a reader meets them,
//   each part of a cut block as a payload of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "packages/Cipher.h"

namespace tessaly::builder {

enum class CabinetCompression : uint16_t { kNone = 0, kMszip = 1 };

inline constexpr size_t kCabinetBlockSize = 32768;
inline constexpr size_t kCabinetMaxNameLength = 255;
inline constexpr size_t kCabinetMaxFiles = 65535;
// A folder, even merged over a set, has at most 65535 blocks.
inline constexpr uint64_t kCabinetMaxFolderBytes = uint64_t{65535} * kCabinetBlockSize;

// The cabinet's attribute bits of a file.
inline constexpr uint16_t kCabinetAttributeArchive = 0x20;

struct CabinetFile {
  std::string name;  // ANSI text, folders separated by backslashes
  uint32_t size = 0;
  uint16_t date = 0;  // DOS date and time, local time
  uint16_t time = 0;
  uint16_t attributes = kCabinetAttributeArchive;
};

// The DOS date and time of a Unix time, as the cabinet stores it; times before 1980 give
// 1980-01-01 00:00:00. `utc` chooses UTC over local time.
void CabinetDosTime(int64_t unixTime, bool utc, uint16_t& date, uint16_t& time);

// The cabinet checksum of CFDATA: over the payload, then the two size fields.
uint32_t CabinetChecksum(const uint8_t* data, size_t size, uint32_t seed);

// Where finished cabinets go, each in one piece from its first byte to its last.
class CabinetOutput {
 public:
  virtual ~CabinetOutput() = default;
  // The name by which the neighbours of cabinet `index` (0-based) in a set find it.
  virtual std::string CabinetName(unsigned index) const = 0;
  // The largest size cabinet `index` may take; 0 for the format's own limit.
  virtual uint64_t CabinetLimit(unsigned index) const = 0;
  virtual bool BeginCabinet(unsigned index) = 0;
  virtual bool WriteCabinet(std::string_view bytes) = 0;
  virtual bool EndCabinet() = 0;
};

struct CabinetWriterOptions {
  CabinetCompression compression = CabinetCompression::kMszip;
  // zlib's level: with the dictionary as small as gcab -cz (level 6 without one), as fast
  int level = 5;
  uint16_t setId = 0;
  // The key of folders begun as enciphered; without it no folder is enciphered.
  std::optional<CipherKey> key;
};

class CabinetWriter {
 public:
  CabinetWriter(const CabinetWriterOptions& options, CabinetOutput& output);
  ~CabinetWriter();
  CabinetWriter(const CabinetWriter&) = delete;
  CabinetWriter& operator=(const CabinetWriter&) = delete;

  // Ends the current folder: the next file begins a new one, enciphered when asked (and a key
  // was given).
  bool StartFolder(bool enciphered);
  // Adds a file whose `file.size` bytes `read` supplies in order (read(buffer, capacity) answers
  // the count it wrote, 0 at the end). False when the file does not fit the format, the reader
  // ends early or the output fails: Error() says why, and the writer takes nothing more.
  using Reader = std::function<size_t(char* buffer, size_t capacity)>;
  bool AddFile(const CabinetFile& file, const Reader& read);
  // Writes what is still pending; the cabinet set is then complete.
  bool Finish();

  const std::string& Error() const;
  unsigned CabinetCount() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaly::builder
