/*
 * Builds cabinet files from a stream of files. AddFile reads each file's bytes into 32768-byte
 * blocks. CompressAndPlaceBlock deflates or stores each block, and PlaceBlock appends it as a
 * CFDATA record to the open cabinet's temporary spool file, while folder and file entries stay in
 * memory. Room() compares the header the cabinet would need, plus the spooled data, with the
 * output's size limit. When a file entry no longer fits, the cabinet ends between files; when a
 * block no longer fits, the block is cut and its folder continues in the next cabinet, and
 * EmitCabinet writes each finished cabinet's header, then its spool, through CabinetOutput.
 */
#include "authoring/CabinetWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "support/ByteOrder.h"

namespace tessaly::builder {

namespace {

// Fixed sizes as this writer lays them out, with no reserved areas: the CFHEADER, one CFFOLDER,
// one CFFILE without its name, and one CFDATA header.
constexpr size_t kHeaderSize = 36;
constexpr size_t kFolderEntrySize = 8;
constexpr size_t kFileEntrySize = 16;
constexpr size_t kDataHeaderSize = 8;
constexpr uint64_t kFormatCabinetLimit = 0xFFFFFFFFu;  // cbCabinet is 32 bits
// A cabinet stays open only while it has room to end inside a block: a data header and at least
// one byte of payload.
constexpr int64_t kCutRoom = kDataHeaderSize + 1;

// Header flag bits for a previous and a next cabinet, and the iFolder values that stand in place
// of a folder index for files spanning two cabinets.
constexpr uint16_t kFlagPrevious = 0x0001;
constexpr uint16_t kFlagNext = 0x0002;
constexpr uint16_t kFolderContinuedFromPrevious = 0xFFFD;
constexpr uint16_t kFolderContinuedToNext = 0xFFFE;
constexpr uint16_t kFolderContinuedBoth = 0xFFFF;

struct FileDeleter {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using SpoolFile = std::unique_ptr<std::FILE, FileDeleter>;

// blocks counts the CFDATA records written for the folder in this cabinet; each part of a cut
// block counts once, in its own cabinet.
struct FolderRecord {
  uint64_t dataOffset = 0;  // where its first block lies in the cabinet's data area
  uint32_t blocks = 0;
};

// A file's CFFILE entry. A file that reaches into a cut block gets one record in each of the two
// cabinets: the first marked toNext, the second fromPrevious with slot 0.
struct FileRecord {
  CabinetFile file;
  uint32_t offset = 0;  // uncompressed, from the folder's start
  size_t slot = 0;      // the folder's index in this cabinet
  bool fromPrevious = false;
  bool toNext = false;

  // One past the file's last byte in the folder, computed in 64 bits so that offset plus size
  // cannot wrap.
  uint64_t End() const { return uint64_t{offset} + file.size; }
  // A file continued both ways gets 0xFFFF; otherwise it gets the one mark that applies, and only
  // an unmarked file gets its folder's index.
  uint16_t FolderField() const {
    if (fromPrevious && toNext) return kFolderContinuedBoth;
    if (fromPrevious) return kFolderContinuedFromPrevious;
    if (toNext) return kFolderContinuedToNext;
    return static_cast<uint16_t>(slot);
  }
};

// One cabinet of the set while it is being filled: its header in memory, its data blocks in a
// temporary file until the header can be written in front of them.
struct OpenCabinet {
  unsigned index = 0;
  std::vector<FolderRecord> folders;
  std::vector<FileRecord> files;
  // Sums 16 bytes, the name and its NUL for each listed file, so Room() need not rescan the files.
  uint64_t fileEntryBytes = 0;
  // Everything written to the spool, CFDATA headers included.
  uint64_t dataBytes = 0;
  SpoolFile spool;
};

}  // namespace

void CabinetDosTime(int64_t unixTime, bool utc, uint16_t& date, uint16_t& time) {
  std::tm parts{};
  const std::time_t value = static_cast<std::time_t>(unixTime);
  const bool converted =
      utc ? gmtime_r(&value, &parts) != nullptr : localtime_r(&value, &parts) != nullptr;
  // tm_year counts from 1900, so 80 is the first year DOS dates can hold.
  if (!converted || parts.tm_year < 80) {
    date = (1 << 5) | 1;  // 1980-01-01
    time = 0;
    return;
  }
  // Years past the 7-bit field are clamped to 127 instead of spilling into the month bits.
  const int year = std::min(parts.tm_year - 80, 127);
  date = static_cast<uint16_t>((year << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
  // Seconds are stored in 2-second steps: 59 seconds becomes 29.
  time = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
}

// XORs the data, read as little-endian 32-bit words, into seed; a leftover of one to three bytes
// is folded into a single word and XORed last.
uint32_t CabinetChecksum(const uint8_t* data, size_t size, uint32_t seed) {
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) sum ^= LoadLe32(data + i);
  // The last one to three bytes are taken in the reverse order of the whole words.
  uint32_t tail = 0;
  // For a two-byte tail 0x01 0x02 this gives 0x0102, where a little-endian load would give 0x0201.
  switch (size & 3) {
    case 3:
      tail |= uint32_t{data[i++]} << 16;
      [[fallthrough]];
    case 2:
      tail |= uint32_t{data[i++]} << 8;
      [[fallthrough]];
    case 1:
      tail |= uint32_t{data[i]};
      break;
    default:
      break;
  }
  return sum ^ tail;
}

class CabinetWriter::Impl {
 public:
  // Raw deflate (negative window bits) writes no zlib header or trailer, since an MSZIP block is
  // "CK" plus a bare deflate stream. compressed_ gets room for the two signature bytes plus zlib's
  // bound for a full block. A failed init is reported only when the first block is compressed.
  Impl(const CabinetWriterOptions& options, CabinetOutput& output)
      : options_(options), output_(output) {
    if (options_.compression == CabinetCompression::kMszip) {
      deflateReady_ = deflateInit2(&zip_, options_.level, Z_DEFLATED, -MAX_WBITS, 8,
                                   Z_DEFAULT_STRATEGY) == Z_OK;
      compressed_.resize(2 + deflateBound(&zip_, kCabinetBlockSize));
    }
    block_.reserve(kCabinetBlockSize);
    previous_.reserve(kCabinetBlockSize);
  }
  ~Impl() {
    if (deflateReady_) deflateEnd(&zip_);
  }

  // The choice takes effect in OpenFolder when the next file arrives. Asking for encipherment
  // without a key gives a plain folder.
  bool StartFolder(bool enciphered) {
    if (failed_) return false;
    if (folderOpen_ && !CloseFolder()) return false;
    nextEnciphered_ = enciphered && options_.key.has_value();
    return true;
  }

  bool AddFile(const CabinetFile& file, const Reader& read) {
    if (failed_) return false;
    if (file.name.empty() || file.name.size() > kCabinetMaxNameLength) {
      return Fail("the name '" + file.name + "' cannot be held by a cabinet (1 to 255 bytes)");
    }
    if (file.size > kCabinetMaxFolderBytes) {
      return Fail("'" + file.name + "' is larger than a cabinet folder can hold (2 GiB)");
    }
    // A folder holds at most kCabinetMaxFolderBytes uncompressed bytes, so a file that would push
    // it over starts a new folder. The check just above ensures a lone file fits.
    if (folderOpen_ && folderOffset_ + file.size > kCabinetMaxFolderBytes && !CloseFolder()) {
      return false;
    }
    // The first cabinet opens with the first file.
    if (!cabinet_ && !OpenNextCabinet()) return false;
    if (NeedsNewCabinetFor(file) && !EndCabinetAtFileBoundary()) return false;
    if (!folderOpen_) OpenFolder();

    FileRecord record;
    record.file = file;
    // folderOffset_ never exceeds kCabinetMaxFolderBytes, which is below 2^32, so the cast keeps
    // the value.
    record.offset = static_cast<uint32_t>(folderOffset_);
    record.slot = cabinet_->folders.size() - 1;
    AddFileRecord(std::move(record));
    if (!CopyData(file, read)) return false;
    // One of this file's blocks was cut across cabinets, so the continued folder must end with
    // this file. The next file therefore starts a new folder.
    if (continuing_) return CloseFolder();
    return true;
  }

  bool Finish() {
    if (failed_) return false;
    if (folderOpen_ && !CloseFolder()) return false;
    if (!cabinet_) return Fail("a cabinet needs at least one file");
    if (!EmitCabinet(false)) return false;
    cabinet_.reset();
    // failed_ with an empty error makes every later call return false, while Error() stays empty.
    failed_ = true;  // nothing may follow
    error_.clear();
    return true;
  }

  const std::string& Error() const { return error_; }
  unsigned CabinetCount() const { return cabinetCount_; }

 private:
  // Only the first message is kept; later calls only keep failed_ set.
  bool Fail(std::string message) {
    if (!failed_) error_ = std::move(message);
    failed_ = true;
    return false;
  }

  // An output limit of 0, or one above 0xFFFFFFFF, falls back to the 32-bit cbCabinet limit.
  uint64_t Limit(unsigned index) const {
    const uint64_t limit = output_.CabinetLimit(index);
    return limit == 0 ? kFormatCabinetLimit : std::min(limit, kFormatCabinetLimit);
  }

  // The next cabinet's name is always counted, because a cabinet being filled may not be the last.
  // Each name costs 2 extra bytes, its NUL and the NUL of the empty disk name, so an 8-byte name
  // costs 10.
  uint64_t StringBytes(unsigned index) const {
    uint64_t bytes = 0;
    // The neighbours' names, each followed by an empty disk name.
    if (index > 0) bytes += output_.CabinetName(index - 1).size() + 2;
    bytes += output_.CabinetName(index + 1).size() + 2;
    return bytes;
  }

  uint64_t HeaderBytes() const {
    return kHeaderSize + StringBytes(cabinet_->index) +
           kFolderEntrySize * cabinet_->folders.size() + cabinet_->fileEntryBytes;
  }

  // Signed, because the header estimate alone can exceed a small limit, and the room is then
  // negative.
  int64_t Room() const {
    return static_cast<int64_t>(Limit(cabinet_->index)) -
           static_cast<int64_t>(HeaderBytes() + cabinet_->dataBytes);
  }

  // Each cabinet gets the next index and its own temporary spool. The unique_ptr closes the spool
  // when the cabinet is replaced or reset.
  bool OpenNextCabinet() {
    auto cabinet = std::make_unique<OpenCabinet>();
    cabinet->index = cabinetCount_++;
    cabinet->spool.reset(std::tmpfile());
    if (!cabinet->spool) return Fail("cannot create a temporary file for the cabinet's data");
    cabinet_ = std::move(cabinet);
    const std::string name = output_.CabinetName(cabinet_->index);
    if (name.empty() || name.size() > kCabinetMaxNameLength) {
      return Fail("the cabinet name '" + name + "' is not 1 to 255 bytes long");
    }
    return true;
  }

  // The folder's data begins where the spool ends now. havePrevious_ is cleared so the folder's
  // first block is compressed without a dictionary, since the dictionary is the previous block of
  // the same folder.
  void OpenFolder() {
    cabinet_->folders.push_back(FolderRecord{cabinet_->dataBytes, 0});
    folderOpen_ = true;
    folderEnciphered_ = nextEnciphered_;
    folderOffset_ = 0;
    continuing_ = false;
    havePrevious_ = false;
    block_.clear();
  }

  void AddFileRecord(FileRecord record) {
    cabinet_->fileEntryBytes += kFileEntrySize + record.file.name.size() + 1;
    cabinet_->files.push_back(std::move(record));
  }

  // A cabinet's first file is always accepted, since EmitCabinet refuses an empty cabinet.
  // Otherwise the file's entry must still leave kCutRoom bytes: with a room of 30 and a 10-byte
  // name, 30 - 27 = 3 < 9, so the cabinet ends before this file.
  bool NeedsNewCabinetFor(const CabinetFile& file) const {
    if (cabinet_->files.empty()) return false;
    if (cabinet_->files.size() >= kCabinetMaxFiles) return true;
    return Room() - static_cast<int64_t>(kFileEntrySize + file.name.size() + 1) < kCutRoom;
  }

  // Ends the cabinet before the next file: its folder closes with it, unless closing cut the last
  // block, which opened the next cabinet already.
  bool EndCabinetAtFileBoundary() {
    // Flushing the folder's last block can cut it; ContinueIntoNextCabinet has then already
    // emitted this cabinet and opened the next one, whose folder CloseFolder closed.
    const unsigned before = cabinet_->index;
    if (folderOpen_ && !CloseFolder()) return false;
    if (cabinet_->index != before) return true;
    if (!EmitCabinet(true)) return false;
    return OpenNextCabinet();
  }

  // Writes the folder's partial last block, the only one shorter than 32768 bytes. An empty block_
  // means the folder ended on a block boundary.
  bool CloseFolder() {
    if (!block_.empty() && !CompressAndPlaceBlock()) return false;
    folderOpen_ = false;
    continuing_ = false;
    return true;
  }

  // Blocks run across file boundaries: a file's tail waits in block_ for the next file. Files of
  // 40000 and 30000 bytes give one full block, 7232 bytes waiting, then a second full block after
  // 25536 more bytes, leaving 4464.
  bool CopyData(const CabinetFile& file, const Reader& read) {
    uint64_t remaining = file.size;
    while (remaining > 0) {
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(remaining, kCabinetBlockSize - block_.size()));
      const size_t start = block_.size();
      block_.resize(start + want);
      size_t got = 0;
      // read may deliver fewer bytes than asked, so it is called until the slice is full. A 0
      // before then means the file is shorter than its declared size.
      while (got < want) {
        const size_t count = read(block_.data() + start + got, want - got);
        if (count == 0) {
          return Fail("'" + file.name + "' ended before its " + std::to_string(file.size) +
                      " bytes (was it changed while the package was built?)");
        }
        got += count;
      }
      remaining -= want;
      folderOffset_ += want;
      if (block_.size() == kCabinetBlockSize && !CompressAndPlaceBlock()) return false;
    }
    return true;
  }

  bool CompressAndPlaceBlock() {
    // The block's uncompressed offset in the folder, used to find the files that reach into it if
    // it is cut. With folderOffset_ at 65536 and a full block, this is 32768.
    const uint64_t blockStart = folderOffset_ - block_.size();
    std::string_view payload;
    if (options_.compression == CabinetCompression::kMszip) {
      if (!deflateReady_) return Fail("cannot start the zlib compressor");
      // Each block is a complete deflate stream. The reset ends the previous one, and the
      // dictionary lets back-references reach into the folder's previous plain block.
      deflateReset(&zip_);
      if (havePrevious_) {
        deflateSetDictionary(&zip_, reinterpret_cast<const Bytef*>(previous_.data()),
                             static_cast<uInt>(previous_.size()));
      }
      compressed_[0] = 'C';
      compressed_[1] = 'K';
      zip_.next_in = reinterpret_cast<Bytef*>(block_.data());
      zip_.avail_in = static_cast<uInt>(block_.size());
      zip_.next_out = reinterpret_cast<Bytef*>(compressed_.data() + 2);
      zip_.avail_out = static_cast<uInt>(compressed_.size() - 2);
      // Anything but Z_STREAM_END from this single Z_FINISH call counts as failure.
      if (deflate(&zip_, Z_FINISH) != Z_STREAM_END) return Fail("zlib could not compress a block");
      // total_out counts from the reset, so it is this block's compressed size.
      payload = std::string_view(compressed_.data(), 2 + zip_.total_out);
    } else {
      payload = block_;
    }
    const bool placed = PlaceBlock(payload, static_cast<uint16_t>(block_.size()), blockStart);
    // The plain block becomes the dictionary of the next block. The swap keeps both buffers'
    // capacity without copying.
    previous_.swap(block_);
    havePrevious_ = true;
    block_.clear();
    return placed;
  }

  bool PlaceBlock(std::string_view payload, uint16_t uncompressed, uint64_t blockStart) {
    const int64_t room = Room() - static_cast<int64_t>(kDataHeaderSize);
    const auto size = static_cast<int64_t>(payload.size());
    // A payload is written whole when it leaves at least kCutRoom after it, when there is no room,
    // or when a 1-byte payload cannot be split. With a room of 100, a 500-byte payload splits 100
    // + 400. A 95-byte payload splits 94 + 1, since writing it whole would leave too few bytes to
    // end the cabinet inside a later block.
    if (size <= room - kCutRoom || room < 1 || size < 2) {
      return WriteBlockPart(payload, uncompressed);
    }
    // size - 1 keeps at least one byte for the next cabinet, so neither part is empty.
    const size_t first = static_cast<size_t>(std::min(room, size - 1));
    // The first part records an uncompressed size of 0; the second part records the block's full
    // size.
    if (!WriteBlockPart(payload.substr(0, first), 0)) return false;
    if (!ContinueIntoNextCabinet(blockStart)) return false;
    return WriteBlockPart(payload.substr(first), uncompressed);
  }

  // CFDATA layout: checksum, cbData, cbUncomp, payload. The checksum is taken over the plain
  // payload, continued over the two size fields, and computed before encipherment.
  bool WriteBlockPart(std::string_view part, uint16_t uncompressed) {
    std::string bytes;
    bytes.reserve(kDataHeaderSize + part.size());
    std::string size;
    AppendLe16(size, static_cast<uint16_t>(part.size()));
    AppendLe16(size, uncompressed);
    const auto* plain = reinterpret_cast<const uint8_t*>(part.data());
    const uint32_t checksum = CabinetChecksum(reinterpret_cast<const uint8_t*>(size.data()), 4,
                                              CabinetChecksum(plain, part.size(), 0));
    AppendLe32(bytes, checksum);
    bytes += size;
    bytes += part;
    if (folderEnciphered_) {
      // The cipher is set up once, at the first enciphered payload. It then runs on as one chain
      // over every enciphered payload of every folder and cabinet, in writing order.
      if (!cipherStarted_) {
        CipherInit(cipher_, *options_.key);
        cipherStarted_ = true;
      }
      auto* payload = reinterpret_cast<uint8_t*>(bytes.data() + kDataHeaderSize);
      CipherEncrypt(cipher_, payload, payload, part.size());
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), cabinet_->spool.get()) != bytes.size()) {
      return Fail("cannot write the cabinet's data to a temporary file");
    }
    cabinet_->dataBytes += bytes.size();
    ++cabinet_->folders.back().blocks;
    // Checked after counting, because the CFFOLDER's block count is a 16-bit field.
    if (cabinet_->folders.back().blocks > 0xFFFF) {
      return Fail("a cabinet folder would hold more than 65535 blocks");
    }
    return true;
  }

  // The cabinet ends inside the block that begins at `blockStart`; the files that reach into it
  // are listed again at the start of the next cabinet, whose first folder continues this one.
  bool ContinueIntoNextCabinet(uint64_t blockStart) {
    const size_t slot = cabinet_->folders.size() - 1;
    std::vector<FileRecord> continued;
    // Files are listed in offset order, so those reaching into the cut block form a tail of the
    // current folder's list. With blockStart 32768, a file at offset 30000 of 5000 bytes ends at
    // 35000 and is continued; a file ending exactly at 32768 stops the scan.
    for (auto it = cabinet_->files.rbegin(); it != cabinet_->files.rend(); ++it) {
      if (it->slot != slot || it->End() <= blockStart) break;
      // Marked before EmitCabinet, so this cabinet's header flags the file as continued to the
      // next cabinet.
      it->toNext = true;
      continued.push_back(*it);
    }
    std::reverse(continued.begin(), continued.end());
    if (!EmitCabinet(true) || !OpenNextCabinet()) return false;
    // The continued folder's data starts at the new cabinet's data area. Its files keep their
    // offsets within the whole folder.
    cabinet_->folders.push_back(FolderRecord{0, 0});
    for (FileRecord& record : continued) {
      record.slot = 0;
      record.fromPrevious = true;
      record.toNext = false;
      AddFileRecord(std::move(record));
    }
    // Makes AddFile close this folder once the current file's data is copied.
    continuing_ = true;
    return true;
  }

  std::string HeaderText(bool hasNext) const {
    const OpenCabinet& cabinet = *cabinet_;
    const unsigned index = cabinet.index;
    std::string strings;
    uint16_t flags = 0;
    if (index > 0) {
      flags |= kFlagPrevious;
      strings += output_.CabinetName(index - 1);
      strings.append(2, '\0');
    }
    if (hasNext) {
      flags |= kFlagNext;
      strings += output_.CabinetName(index + 1);
      strings.append(2, '\0');
    }
    // The CFFILE entries follow the fixed header, the neighbour names and the CFFOLDER entries.
    const uint64_t filesOffset =
        kHeaderSize + strings.size() + kFolderEntrySize * cabinet.folders.size();
    const uint64_t headerSize = filesOffset + cabinet.fileEntryBytes;
    std::string header;
    header.reserve(headerSize);
    header += "MSCF";
    // Reserved fields are written as 0.
    AppendLe32(header, 0);
    AppendLe32(header, static_cast<uint32_t>(headerSize + cabinet.dataBytes));
    AppendLe32(header, 0);
    AppendLe32(header, static_cast<uint32_t>(filesOffset));
    AppendLe32(header, 0);
    header.push_back(3);  // format version 1.3
    header.push_back(1);
    AppendLe16(header, static_cast<uint16_t>(cabinet.folders.size()));
    AppendLe16(header, static_cast<uint16_t>(cabinet.files.size()));
    AppendLe16(header, flags);
    AppendLe16(header, options_.setId);
    AppendLe16(header, static_cast<uint16_t>(index));
    header += strings;
    for (const FolderRecord& folder : cabinet.folders) {
      // coffCabStart counts from the cabinet's first byte, so the header size is added to the
      // spool-relative offset.
      AppendLe32(header, static_cast<uint32_t>(headerSize + folder.dataOffset));
      AppendLe16(header, static_cast<uint16_t>(folder.blocks));
      // The enum's values are the format's typeCompress codes.
      AppendLe16(header, static_cast<uint16_t>(options_.compression));
    }
    for (const FileRecord& record : cabinet.files) {
      AppendLe32(header, record.file.size);
      AppendLe32(header, record.offset);
      AppendLe16(header, record.FolderField());
      AppendLe16(header, record.file.date);
      AppendLe16(header, record.file.time);
      AppendLe16(header, record.file.attributes);
      header += record.file.name;
      header.push_back('\0');
    }
    return header;
  }

  bool EmitCabinet(bool hasNext) {
    if (cabinet_->files.empty()) return Fail("a cabinet needs at least one file");
    if (cabinet_->index >= 0xFFFF) return Fail("a cabinet set holds at most 65535 cabinets");
    const std::string header = HeaderText(hasNext);
    if (header.size() + cabinet_->dataBytes > Limit(cabinet_->index) &&
        Limit(cabinet_->index) == kFormatCabinetLimit) {
      return Fail("a cabinet would be larger than 4 GiB");
    }
    if (!output_.BeginCabinet(cabinet_->index) || !output_.WriteCabinet(header)) {
      return Fail("cannot write the cabinet");
    }
    std::FILE* spool = cabinet_->spool.get();
    // The spool was written through the same stream; flushing and seeking to its start switch it
    // to reading.
    if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0) {
      return Fail("cannot read back the cabinet's data");
    }
    std::vector<char> buffer(1 << 20);
    uint64_t copied = 0;
    // Copies in 1 MiB chunks; fread returning 0 before dataBytes are copied counts as failure.
    while (copied < cabinet_->dataBytes) {
      const size_t count = std::fread(buffer.data(), 1, buffer.size(), spool);
      if (count == 0) return Fail("cannot read back the cabinet's data");
      if (!output_.WriteCabinet(std::string_view(buffer.data(), count))) {
        return Fail("cannot write the cabinet");
      }
      copied += count;
    }
    if (!output_.EndCabinet()) return Fail("cannot write the cabinet");
    return true;
  }

  CabinetWriterOptions options_;
  CabinetOutput& output_;
  z_stream zip_{};
  bool deflateReady_ = false;
  std::string compressed_;
  CipherContext cipher_;
  bool cipherStarted_ = false;

  // Null before the first file and after Finish.
  std::unique_ptr<OpenCabinet> cabinet_;
  unsigned cabinetCount_ = 0;
  bool folderOpen_ = false;
  bool folderEnciphered_ = false;
  bool nextEnciphered_ = false;
  bool continuing_ = false;  // the folder continues from a cut block and ends with this file
  // Uncompressed bytes added to the current folder so far, including bytes in earlier cabinets
  // when the folder continues.
  uint64_t folderOffset_ = 0;
  std::string block_;
  // The previous plain block of the current folder, used as the next block's dictionary.
  // havePrevious_ says whether it belongs to this folder.
  std::string previous_;
  bool havePrevious_ = false;
  bool failed_ = false;
  std::string error_;
};

CabinetWriter::CabinetWriter(const CabinetWriterOptions& options, CabinetOutput& output)
    : impl_(std::make_unique<Impl>(options, output)) {}
CabinetWriter::~CabinetWriter() = default;
bool CabinetWriter::StartFolder(bool enciphered) { return impl_->StartFolder(enciphered); }
bool CabinetWriter::AddFile(const CabinetFile& file, const Reader& read) {
  return impl_->AddFile(file, read);
}
bool CabinetWriter::Finish() { return impl_->Finish(); }
const std::string& CabinetWriter::Error() const { return impl_->Error(); }
unsigned CabinetWriter::CabinetCount() const { return impl_->CabinetCount(); }

}  // namespace tessaly::builder
