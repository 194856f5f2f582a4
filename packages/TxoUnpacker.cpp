#include "packages/TxoUnpacker.h"

#include <cstring>
#include <exception>
#include <utility>

#include "packages/Haval.h"
#include "platform/AtomicFile.h"
#include "platform/Path.h"
#include "support/RunState.h"

namespace tessaly {

namespace {

// What the library's callbacks reach while one enumeration runs.
struct Enumeration {
  const UnpackCopyFile* onCopyFile = nullptr;
  const UnpackFileDone* onFileDone = nullptr;
  const UnpackProgress* onProgress = nullptr;
  const UnpackLocateCabinet* locate = nullptr;
  CipherContext* cipher = nullptr;  // null without a key
  // The current file's output path as the engine named it; the records carry its host form.
  std::string outputPath;
  std::string outputHostPath;
  // Where the library writes it: a fresh name beside the output, which takes the output's place
  // only once the file is whole. A file cut short by a damaged cabinet or a killed run never
  // stands where the engine looks for the installed file. Empty when no file is open.
  std::string temporaryHostPath;
  // The cabinet that made the enumeration fail, as the library told it.
  CabinetFailure cabinetFailure = CabinetFailure::kNone;
  std::string failedCabinet;
  // The host path of the output, given by OnCopyFile with the output itself; empty when not given.
  std::string givenHostPath;
  // OnCopyFile said that nothing stands at the output: the library writes it there directly.
  bool writeInPlace = false;
  // The output being written in place (empty when none) and the bytes the library has announced
  // for it so far.
  std::string inPlaceHostPath;
  int64_t inPlaceWritten = 0;
  // Its time, converted once (mktime) for both of its notifications.
  host::FileTime dateTime = 0;
  // The DOS date and time of the file being announced, and the last one converted with its
  // conversion: the files of a cabinet share few times, and a conversion reads the time zone.
  uint32_t announcedDosDateTime = 0;
  std::optional<uint32_t> convertedDosDateTime;
  host::FileTime convertedDateTime = 0;
  // An answer could not be handed to the library: the library was told to stop, and the
  // enumeration fails although the library reports success.
  bool failed = false;
  // What a callback raised: the library was told to stop, and Enumerate raises it once the library
  // has returned, as the callback raised it.
  std::exception_ptr failure;
};

// The library's callbacks carry no context of their own, and the library runs them on the thread
// that called Enumerate: the enumeration running on a thread is that thread's.
thread_local Enumeration* tEnumeration = nullptr;

const char* Text(tessaly_address_t address) {
  const char* text = reinterpret_cast<const char*>(address);
  return text != nullptr ? text : "";
}

// Copies `text` with its terminating zero into a record's fixed field; false when it does not fit.
// A path is never cut short: a shorter path would name another file.
template <size_t N>
bool CopyToField(char (&field)[N], const std::string& text, size_t maxLength = N - 1) {
  if (text.size() > maxLength || text.size() >= N) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

int32_t CopyFileNotification(Enumeration& run, TessalyUnpackFile& record) {
  if (run.convertedDosDateTime != record.dateTime) {
    run.convertedDateTime = host::LocalDosDateTimeToFileTime(record.dateTime).value_or(0);
    run.convertedDosDateTime = record.dateTime;
  }
  const host::FileTime dateTime = run.convertedDateTime;
  run.announcedDosDateTime = record.dateTime;
  std::string outPath;
  run.givenHostPath.clear();
  run.writeInPlace = false;
  const int32_t answer =
      (*run.onCopyFile)(Text(record.name), record.size, record.attributes, dateTime, outPath);
  if (answer != kUnpackExtract || outPath.empty()) return answer;
  const std::optional<std::string> hostPath =
      run.givenHostPath.empty() ? host::HostPath(outPath) : std::exchange(run.givenHostPath, std::string());
  const bool inPlace = std::exchange(run.writeInPlace, false);
  const std::string written = !hostPath ? std::string() : inPlace ? *hostPath : host::TemporaryPathBeside(*hostPath);
  if (!hostPath || !CopyToField(record.path, written)) {
    run.failed = true;
    return kUnpackStop;
  }
  run.outputPath = std::move(outPath);
  run.outputHostPath = *hostPath;
  run.temporaryHostPath = inPlace ? std::string() : written;
  run.inPlaceHostPath = inPlace ? written : std::string();
  run.inPlaceWritten = 0;
  run.dateTime = dateTime;
  return answer;
}

int32_t FileDoneNotification(Enumeration& run, const TessalyUnpackFile& record) {
  if (!run.inPlaceHostPath.empty()) {
    // The library announces every chunk before writing it: a file whose chunks do not add up to its
    // size is not whole. A whole one is put on the disk with the others, before the run succeeds.
    const std::string inPlace = std::exchange(run.inPlaceHostPath, std::string());
    if (record.size < 0 || run.inPlaceWritten != record.size) {
      host::DiscardTemporary(inPlace);
      run.failed = true;
      return kUnpackStop;
    }
    host::NoteWrittenUnflushed(inPlace);
  } else {
    const std::string temporary = std::exchange(run.temporaryHostPath, std::string());
    if (record.size < 0 ||
        !host::MoveIntoPlace(temporary, run.outputHostPath, static_cast<uint64_t>(record.size))) {
      host::DiscardTemporary(temporary);
      run.failed = true;
      return kUnpackStop;
    }
  }
  // The library creates files behind the host layer's back: the layer learns the new name, so that
  // the next new name there does not read the whole folder again (which would make filling a
  // folder quadratic).
  host::NoteCreatedOutsideLayer(run.outputHostPath);
  if (!*run.onFileDone) return kUnpackContinue;
  return (*run.onFileDone)(Text(record.name), record.size, record.attributes, run.dateTime, run.outputPath);
}

int32_t ProgressNotification(Enumeration& run, const TessalyUnpackChunk& record) {
  if (!run.inPlaceHostPath.empty()) run.inPlaceWritten = record.written;
  if (!*run.onProgress) return kUnpackContinue;
  return (*run.onProgress)(Text(record.name), run.outputPath, record.size, record.chunk, record.written);
}

int32_t NeedCabinetNotification(Enumeration& run, TessalyUnpackCabinet& record) {
  const size_t length = strnlen(record.folder, sizeof record.folder);
  if (length == sizeof record.folder) return kUnpackStop;
  const std::string name = Text(record.name);
  std::string folder = host::WindowsFolderFromHost(std::string_view(record.folder, length));
  const bool found = *run.locate ? (*run.locate)(name, folder) : host::FileExists(folder + name);
  if (!found) return kUnpackStop;
  const std::optional<std::string> hostFolder = host::HostFolderPath(folder);
  if (!hostFolder || !CopyToField(record.folder, *hostFolder, TESSALY_UNPACK_MAX_FOLDER)) {
    return kUnpackStop;
  }
  return kUnpackExtract;
}

void CabinetFailureNotification(Enumeration& run, CabinetFailure failure, const TessalyUnpackCabinet& record) {
  const size_t length = strnlen(record.folder, sizeof record.folder);
  run.cabinetFailure = failure;
  run.failedCabinet = host::WindowsFolderFromHost(std::string_view(record.folder, length)) + Text(record.name);
}

int32_t TESSALY_CALL UnpackNotify(int32_t type, void* record) {
  Enumeration* run = tEnumeration;
  if (run == nullptr || record == nullptr) return kUnpackStop;
  // Nothing may unwind through the library, which is plain C.
  try {
    switch (type) {
      case TESSALY_UNPACK_COPY_FILE:
        return CopyFileNotification(*run, *static_cast<TessalyUnpackFile*>(record));
      case TESSALY_UNPACK_FILE_DONE:
        return FileDoneNotification(*run, *static_cast<TessalyUnpackFile*>(record));
      case TESSALY_UNPACK_PROGRESS:
        return ProgressNotification(*run, *static_cast<TessalyUnpackChunk*>(record));
      case TESSALY_UNPACK_NEED_CABINET:
        return NeedCabinetNotification(*run, *static_cast<TessalyUnpackCabinet*>(record));
      case TESSALY_UNPACK_CABINET_MISSING:
      case TESSALY_UNPACK_CABINET_DAMAGED:
        CabinetFailureNotification(*run,
                                   type == TESSALY_UNPACK_CABINET_MISSING ? CabinetFailure::kMissing
                                                                          : CabinetFailure::kDamaged,
                                   *static_cast<TessalyUnpackCabinet*>(record));
        return 0;
      default:
        return 0;
    }
  } catch (...) {
    if (!run->failure) run->failure = std::current_exception();
    return kUnpackStop;
  }
}

void TESSALY_CALL UnpackDecrypt(void* buffer, int32_t count) {
  Enumeration* run = tEnumeration;
  if (run == nullptr || run->cipher == nullptr || buffer == nullptr || count <= 0) return;
  auto* bytes = static_cast<uint8_t*>(buffer);
  CipherDecrypt(*run->cipher, bytes, bytes, static_cast<size_t>(count));
}

// Burns the cipher and ends the thread's enumeration however Enumerate is left.
class EnumerationScope {
 public:
  EnumerationScope(Enumeration& run, CipherContext& cipher) : cipher_(cipher) { tEnumeration = &run; }
  ~EnumerationScope() {
    CipherBurn(cipher_);
    tEnumeration = nullptr;
  }
  EnumerationScope(const EnumerationScope&) = delete;
  EnumerationScope& operator=(const EnumerationScope&) = delete;

 private:
  CipherContext& cipher_;
};

}  // namespace

void TxoUnpacker::UseOutputHostPath(std::string hostPath) {
  if (tEnumeration != nullptr) tEnumeration->givenHostPath = std::move(hostPath);
}

std::optional<uint32_t> TxoUnpacker::AnnouncedDosDateTime() {
  if (tEnumeration == nullptr) return std::nullopt;
  return tEnumeration->announcedDosDateTime;
}

void TxoUnpacker::WriteInPlace() {
  if (tEnumeration != nullptr) tEnumeration->writeInPlace = true;
}

TxoUnpacker::TxoUnpacker(const std::string& filePath, bool scrambled)
    : TxoUnpacker(filePath, scrambled, gRun.context.TempDir + kUnpackerLibraryName) {}

TxoUnpacker::TxoUnpacker(const std::string& filePath, bool scrambled, const std::string& libraryPath) {
  library_ = host::Module::Load(libraryPath);
  if (!library_) return;
  open_ = library_->Function<TessalyUnpackOpenFunction>("Open");
  enumerate_ = library_->Function<TessalyUnpackEnumerateFunction>("Enumerate");
  close_ = library_->Function<TessalyUnpackCloseFunction>("Close");
  if (open_ == nullptr || enumerate_ == nullptr || close_ == nullptr) {
    library_.reset();
    return;
  }
  const std::string hostPath = host::HostPath(filePath).value_or(filePath);
  open_(hostPath.c_str(), scrambled ? -1 : 0);
}

TxoUnpacker::~TxoUnpacker() {
  key_.reset();
  if (library_) close_();
}

void TxoUnpacker::SetPassword(std::string_view password) {
  key_.reset();
  if (!password.empty()) key_ = std::make_unique<CipherKey>(CipherKey::FromText(password));
}

std::string TxoUnpacker::PasswordHashText(std::string_view text) { return HavalHashHex(text); }

bool TxoUnpacker::Enumerate(UnpackCopyFile onCopyFile, UnpackFileDone onFileDone,
                            UnpackProgress onProgress) {
  if (!library_ || !onCopyFile) return false;
  Enumeration run;
  run.onCopyFile = &onCopyFile;
  run.onFileDone = &onFileDone;
  run.onProgress = &onProgress;
  run.locate = &locate_;
  CipherContext cipher;
  if (key_) {
    CipherInit(cipher, *key_);
    run.cipher = &cipher;
  }
  EnumerationScope scope(run, cipher);
  const bool finished = enumerate_(&UnpackNotify, &UnpackDecrypt) != 0;
  // A file the library began and never finished goes with the enumeration. One written in place
  // goes only once the library has begun filling it: before that its name may still be another's,
  // whose file made the exclusive creation fail.
  if (!run.temporaryHostPath.empty()) host::DiscardTemporary(run.temporaryHostPath);
  if (!run.inPlaceHostPath.empty() && run.inPlaceWritten > 0) host::DiscardTemporary(run.inPlaceHostPath);
  // Something came to stand at the name of a file written in place (the lookup that found it free
  // takes no folder for a file): the library's exclusive creation only says that the name is taken;
  // the host's last error says what took it.
  if (!finished && !run.inPlaceHostPath.empty() && run.inPlaceWritten == 0) {
    static_cast<void>(host::PlacementRefusal(run.inPlaceHostPath));
  }
  cabinetFailure_ = run.cabinetFailure;
  failedCabinet_ = run.failedCabinet;
  if (run.failure) std::rethrow_exception(run.failure);
  return finished && !run.failed;
}

}  // namespace tessaly
