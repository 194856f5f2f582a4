/*
 * Writes one package file and, when it is split, the extra cabinet files next to it. WritePackage
 * creates the package output and copies the optional program image into it. A CabinetWriter then
 * writes the presetup folder and the data folder through PackageCabinetOutput, which sends cabinet
 * 0 into the package file and each later cabinet into a new output. The 22-byte trailer is
 * appended last, because it records the finished file's size. Every file is added to the caller's
 * `outputs` as soon as it is created, so whatever was created is there to commit or drop, even
 * after a failure.
 */
#include "authoring/PackageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>
#include <vector>

#include "support/ByteOrder.h"

namespace tessaly::builder {

namespace {

// The 32-bit ceiling for one package file and for the presetup and data totals; a cabinet's
// default limit is also clamped to it.
constexpr uint64_t kMaxPackageSize = 0xFFFFFFFFu;  // the trailer's sizes are 32 bits

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Sends the cabinets of one package to their files: the first one after the program image in
// the package file, the later ones beside it.
class PackageCabinetOutput final : public CabinetOutput {
 public:
  // Holds references only. The content, the options, the package file and the `outputs` vector
  // must outlive the CabinetWriter that drives this object, and new cabinet files are appended to
  // `outputs`.
  PackageCabinetOutput(const PackageContent& content, const PackageOptions& options,
                       OutputFile& packageFile, uint64_t imageSize,
                       std::vector<std::unique_ptr<OutputFile>>& outputs)
      : content_(content),
        options_(options),
        packageFile_(packageFile),
        imageSize_(imageSize),
        outputs_(outputs) {}

  std::string CabinetName(unsigned index) const override {
    return PackageCabinetName(content_.fileName, index);
  }

  // Cabinet 0 shares the package file with the image and the trailer, so their size comes off its
  // limit. For example, with volumeSize 0 and a 1,000,000-byte image, the limit is 0xFFFFFFFF -
  // 1,000,022. If the image leaves no room, the limit drops to 1 and does not wrap below zero.
  // Later cabinets get the whole volume size.
  uint64_t CabinetLimit(unsigned index) const override {
    uint64_t limit = options_.volumeSize == 0 ? kMaxPackageSize : options_.volumeSize;
    if (index == 0) {
      const uint64_t taken = imageSize_ + kPackageTrailerSize;
      limit =
          std::min(limit, kMaxPackageSize) > taken ? std::min(limit, kMaxPackageSize) - taken : 1;
    }
    return limit;
  }

  // Cabinet 0 continues the already-open package file right after the image. Later cabinets get a
  // new output named by PackageCabinetName. If that output cannot be created, the reason is kept
  // for Error() and false is returned to the writer.
  bool BeginCabinet(unsigned index) override {
    if (index == 0) {
      current_ = &packageFile_;
      return true;
    }
    auto created = OutputFile::Create(options_.outputFolder + "/" + CabinetName(index));
    if (auto* error = std::get_if<std::string>(&created)) {
      error_ = *error;
      return false;
    }
    outputs_.push_back(std::move(std::get<std::unique_ptr<OutputFile>>(created)));
    current_ = outputs_.back().get();
    return true;
  }

  // Scrambling XORs every cabinet byte with kScrambleByte. This happens in a copy, because the
  // writer's bytes are only viewed.
  bool WriteCabinet(std::string_view bytes) override {
    if (!options_.scramble) return current_->Write(bytes);
    scrambled_.assign(bytes.begin(), bytes.end());
    for (char& byte : scrambled_) byte = static_cast<char>(byte ^ kScrambleByte);
    return current_->Write(scrambled_);
  }

  bool EndCabinet() override {
    current_ = nullptr;
    return true;
  }

  // Non-empty only after BeginCabinet failed to create a later cabinet file.
  const std::string& Error() const { return error_; }

 private:
  const PackageContent& content_;
  const PackageOptions& options_;
  OutputFile& packageFile_;
  uint64_t imageSize_;
  std::vector<std::unique_ptr<OutputFile>>& outputs_;
  OutputFile* current_ = nullptr;
  // Reused for every scrambled write, so that a buffer is not allocated per call.
  std::string scrambled_;
  std::string error_;
};

// Streams the program image into `out` in 64 KiB chunks and reports its length through `size`.
// WritePackage needs that length to size the first cabinet. A read error after partial output is
// reported without an errno text.
std::string CopyImage(const std::string& path, OutputFile& out, uint64_t& size) {
  InputFile in(std::fopen(path.c_str(), "rb"));
  if (!in) return "cannot read '" + path + "': " + std::strerror(errno);
  std::vector<char> buffer(1 << 16);
  size = 0;
  while (const size_t count = std::fread(buffer.data(), 1, buffer.size(), in.get())) {
    if (!out.Write(std::string_view(buffer.data(), count)))
      return "cannot write '" + out.Path() + "'";
    size += count;
  }
  if (std::ferror(in.get())) return "cannot read '" + path + "'";
  return {};
}

// Feeds one entry to the writer through a pull callback. Builder-made bytes come from `content`;
// any other entry is read from `hostPath`. Progress is reported only for host files, once per
// chunk read.
std::string AddEntry(CabinetWriter& writer, const PackageEntry& entry,
                     const std::function<void(uint64_t)>& progress) {
  if (entry.content) {
    size_t at = 0;
    const std::string& bytes = *entry.content;
    // Hands out the bytes from where the last call stopped. Once all of them are used, it returns
    // 0, as fread does at end of file.
    const bool added = writer.AddFile(entry.file, [&](char* buffer, size_t capacity) {
      const size_t count = std::min(capacity, bytes.size() - at);
      std::memcpy(buffer, bytes.data() + at, count);
      at += count;
      return count;
    });
    return added ? std::string() : writer.Error();
  }
  InputFile in(std::fopen(entry.hostPath.c_str(), "rb"));
  if (!in) return "cannot read '" + entry.hostPath + "': " + std::strerror(errno);
  const bool added = writer.AddFile(entry.file, [&](char* buffer, size_t capacity) {
    const size_t count = std::fread(buffer, 1, capacity, in.get());
    if (progress) progress(count);
    return count;
  });
  return added ? std::string() : writer.Error();
}

// Sums the sizes the entries declare, not the sizes on disk. The trailer records these
// uncompressed totals.
uint64_t TotalSize(const std::vector<PackageEntry>& entries) {
  uint64_t total = 0;
  for (const PackageEntry& entry : entries) total += entry.file.size;
  return total;
}

}  // namespace

// Lays out four little-endian 32-bit fields and then the marker. That is 16 + 6 = 22 bytes,
// matching kPackageTrailerSize.
std::string PackageTrailer(uint32_t packageSize, uint32_t presetupSize, uint32_t dataSize,
                           uint32_t flags) {
  std::string trailer;
  AppendLe32(trailer, packageSize);
  AppendLe32(trailer, presetupSize);
  AppendLe32(trailer, dataSize);
  AppendLe32(trailer, flags);
  trailer += kPackageMarker;
  return trailer;
}

// For example, "Extra.xop" gives "Extra-2.cab" for index 1, and "setup" gives "setup-2.cab". A
// leading dot (".x") is not taken as an extension, so the whole name is kept.
std::string PackageCabinetName(const std::string& fileName, unsigned index) {
  if (index == 0) return fileName;
  const size_t dot = fileName.rfind('.');
  const std::string stem =
      dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
  return stem + "-" + std::to_string(index + 1) + ".cab";
}

std::string WritePackage(const PackageContent& content, const PackageOptions& options,
                         std::vector<std::unique_ptr<OutputFile>>& outputs) {
  const uint64_t presetupSize = TotalSize(content.presetup);
  const uint64_t dataSize = TotalSize(content.data);
  // Rejected before any file is created, because these totals must fit the trailer's 32-bit
  // fields.
  if (presetupSize > kMaxPackageSize || dataSize > kMaxPackageSize) {
    return "package '" + content.fileName +
           "' holds more than 4 GiB of presetup or data files, more than a package describes";
  }
  // The output goes into `outputs` before anything is written, so the caller also holds the file
  // when a later step fails.
  auto created =
      OutputFile::Create(options.outputFolder + "/" + content.fileName, !options.stubPath.empty());
  if (auto* error = std::get_if<std::string>(&created)) return *error;
  outputs.push_back(std::move(std::get<std::unique_ptr<OutputFile>>(created)));
  OutputFile& packageFile = *outputs.back();

  uint64_t imageSize = 0;
  if (!options.stubPath.empty()) {
    if (std::string error = CopyImage(options.stubPath, packageFile, imageSize); !error.empty()) {
      return error;
    }
  }

  // The first file holds the image, the trailer and at least a cabinet header with a few names.
  constexpr uint64_t kSmallestFirstCabinet = 4096;
  // For example, a volume size of 100,000 with a 98,000-byte engine needs 98,000 + 22 + 4,096 =
  // 102,118 bytes, so it is refused.
  if (options.volumeSize != 0 &&
      options.volumeSize < imageSize + kPackageTrailerSize + kSmallestFirstCabinet) {
    return "the volume size " + std::to_string(options.volumeSize) +
           " leaves no room for a cabinet after the " + std::to_string(imageSize) +
           "-byte engine in '" + content.fileName + "'";
  }
  PackageCabinetOutput cabinetOutput(content, options, packageFile, imageSize, outputs);
  CabinetWriterOptions writerOptions;
  writerOptions.compression = options.compression;
  writerOptions.key = options.dataKey;
  // Cabinets of one set share an identifier; derive it from the name so that builds repeat.
  uint16_t setId = 0;
  for (const char c : content.fileName)
    setId = static_cast<uint16_t>(setId * 31 + static_cast<uint8_t>(c));
  writerOptions.setId = setId;
  CabinetWriter writer(writerOptions, cabinetOutput);

  // When creating a later cabinet file failed, that file's message is reported instead of the
  // writer's.
  auto failure = [&](std::string message) {
    return cabinetOutput.Error().empty() ? std::move(message) : cabinetOutput.Error();
  };
  if (!writer.StartFolder(false)) return failure(writer.Error());
  for (const PackageEntry& entry : content.presetup) {
    if (std::string error = AddEntry(writer, entry, options.progress); !error.empty())
      return failure(error);
  }
  // The data begin a folder of their own: the engine prepares the presetup files without the key.
  if (!writer.StartFolder(true)) return failure(writer.Error());
  for (const PackageEntry& entry : content.data) {
    if (std::string error = AddEntry(writer, entry, options.progress); !error.empty())
      return failure(error);
  }
  if (!writer.Finish()) return failure(writer.Error());

  // The trailer counts itself, so its 22 bytes are added to what has been written so far.
  const uint64_t packageSize = packageFile.Size() + kPackageTrailerSize;
  if (packageSize > kMaxPackageSize) {
    return "package '" + content.fileName + "' would be larger than 4 GiB; give a --volume-size";
  }
  const uint32_t flags = options.scramble ? kPackageFlagScrambled : 0;
  const std::string trailer =
      PackageTrailer(static_cast<uint32_t>(packageSize), static_cast<uint32_t>(presetupSize),
                     static_cast<uint32_t>(dataSize), flags);
  if (!packageFile.Write(trailer)) return "cannot write '" + packageFile.Path() + "'";
  return {};
}

}  // namespace tessaly::builder
