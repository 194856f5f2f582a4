/*
 * Writes the run's journal of actions ahead of the changes, and reads it back to undo a run that
 * ended without cleaning up. TInstallJournal appends length-prefixed records to one open file and
 * flushes them only on Sync. Open also hooks registry saves so that the engine-wide RunJournal
 * reaches the disk first. Rewrite replaces the whole journal at once from an action log.
 * JournalDocument turns the records back into an action-log document, which RollBackJournal loads,
 * clears the killed run's temporaries for, and rolls back.
 */
#include "install/Journal.h"

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <vector>

#include "database/XMLTag.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "support/FileNames.h"

namespace tessaly {

namespace {

// A journal is the engine's own, a few hundred bytes per change; a larger one is not read whole.
constexpr uint64_t kMaxJournalSize = 256u * 1024 * 1024;

// Reads the decimal number that ends at `stop` in the text from `position`; empty when there is
// none or it is too long to be a count.
std::optional<uint64_t> ReadNumber(std::string_view text, size_t& position, char stop) {
  uint64_t value = 0;
  size_t digits = 0;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
    // Twelve digits keep the value below 10^12, so the multiply cannot overflow; a longer run of
    // digits counts as damage.
    if (++digits > 12) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[position++] - '0');
  }
  // The digits must be followed by exactly `stop`: for "12 40\n", the call with ' ' yields 12 and
  // leaves position at '4'.
  if (digits == 0 || position >= text.size() || text[position] != stop) return std::nullopt;
  ++position;
  return value;
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  std::optional<host::File> file =
      host::File::Open(path, host::File::Access::kRead, host::File::Disposition::kOpenExisting);
  if (!file) return std::nullopt;
  const std::optional<uint64_t> size = file->Size();
  // A size that cannot be read, or one above the cap, fails the read instead of allocating that
  // much.
  if (!size || *size > kMaxJournalSize) return std::nullopt;
  std::string bytes(static_cast<size_t>(*size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const std::optional<size_t> count = file->Read(bytes.data() + done, bytes.size() - done);
    if (!count) return std::nullopt;
    // A zero read means the file ended before its reported size; the resize below keeps only the
    // bytes actually read.
    if (*count == 0) break;
    done += *count;
  }
  bytes.resize(done);
  return bytes;
}

// Removes the temporary files that the atomic helper was filling for the journal's files when the
// run ended: each folder is read once, whatever number of its files the journal names.
void RemoveTemporariesOf(const TInstallActions& actions) {
  std::map<std::string, std::set<std::string>> namesByFolder;  // folder -> upper-cased names
  for (size_t i = 0; i < actions.Count(); ++i) {
    const auto* file = dynamic_cast<const TInstallFile*>(&actions.Items(i));
    if (file == nullptr || file->FileName().empty()) continue;
    namesByFolder[ExtractFilePath(file->FileName())].insert(
        host::AnsiUpper(ExtractFileName(file->FileName())));
  }
  for (const auto& [folder, names] : namesByFolder) {
    std::vector<std::string> leftovers;
    if (auto search = host::FolderSearch::Start(folder + ".*.tmp")) {
      do {
        const host::FindData& entry = search->Current();
        if (entry.symbolicLink || (entry.attributes & host::FileAttribute::kDirectory) != 0) continue;
        // ".<target name>.<8 hex digits>.tmp"
        if (entry.name.size() < 15) continue;
        // The 14 characters cut are the leading dot and the ".xxxxxxxx.tmp" tail:
        // ".a.txt.0000abcd.tmp" (19 characters) gives substr(1, 5) = "a.txt".
        const std::string target = entry.name.substr(1, entry.name.size() - 14);
        // Upper-casing makes the name match case-insensitive, and IsAtomicFileTemporary must also
        // accept the name before it is deleted.
        if (names.count(host::AnsiUpper(target)) != 0 &&
            host::IsAtomicFileTemporary(entry.name, target)) {
          leftovers.push_back(folder + entry.name);
        }
      } while (search->Next());
    }
    // Deletion waits until the search has ended, so the folder is not changed while it is being
    // enumerated.
    for (const std::string& leftover : leftovers) host::DeleteFile(leftover);
  }
}

std::string Record(size_t index, std::string_view text) {
  // Index 3 with text "<f/>" gives "3 4\n<f/>\n"; the byte length lets the reader skip the text
  // without scanning it.
  std::string record = std::to_string(index) + " " + std::to_string(text.size()) + "\n";
  record.append(text);
  record.push_back('\n');
  return record;
}

bool SyncRunJournalBeforeRegistrySave() {
  TInstallJournal& journal = RunJournal();
  if (!journal.IsOpen()) return true;
  // This runs as the registry's before-flush hook. An attached log writes its pending actions and
  // flushes; otherwise only appended records are flushed. A closed journal lets the save proceed.
  return journal.Attached() != nullptr ? journal.Attached()->SyncJournal() : journal.Sync();
}

}  // namespace

bool TInstallJournal::Open(std::string_view folder) {
  Close();
  // The hook is set on every open, so each later registry save first brings the journal to the
  // disk.
  host::Registry::SetBeforeFlush(SyncRunJournalBeforeRegistrySave);
  path_ = std::string(folder) + kJournalFileName;
  file_ = host::File::Open(path_, host::File::Access::kWrite, host::File::Disposition::kOpenAlways);
  // Seeking to the end keeps earlier records; if the seek fails, the journal stays closed.
  if (file_ && !file_->SeekToEnd()) file_.reset();
  return file_.has_value();
}

bool TInstallJournal::Rewrite(std::string_view folder, const TInstallActions& actions) {
  Close();
  std::string records;
  for (size_t i = 0; i < actions.Count(); ++i) {
    const TXMLObject& action = actions.Items(i);
    const std::string element = actions.ElementNameFor(action.Class());
    // An action without an element name gets no record, but the others keep their log index, so a
    // later Append for the same index replaces theirs.
    if (!element.empty()) records += Record(i, action.AsXML(element));
  }
  // Because the whole text is written atomically, a crash leaves either the old journal or the new
  // one.
  if (!host::ReplaceFileAtomically(std::string(folder) + kJournalFileName, records)) return false;
  return Open(folder);
}

bool TInstallJournal::Append(size_t index, std::string_view text) {
  if (!file_) return false;
  const std::string record = Record(index, text);
  // The flag is set whether or not the write succeeds, so the next Sync flushes whatever did reach
  // the file.
  unsynced_ = true;
  return file_->Write(record.data(), record.size());
}

bool TInstallJournal::Sync() {
  if (!file_) return false;
  if (!unsynced_) return true;
  unsynced_ = false;
  return file_->Flush();
}

void TInstallJournal::Close() {
  file_.reset();
  unsynced_ = false;
}

bool TInstallJournal::Discard() {
  const bool open = file_.has_value();
  Close();
  // A journal that was not open counts as discarded. Otherwise success means it was deleted or is
  // already gone.
  return !open || host::DeleteFile(path_) || !host::FileExists(path_);
}

TInstallJournal& RunJournal() {
  // There is one journal per process, and it is the one the registry hook reaches.
  static TInstallJournal journal;
  return journal;
}

std::string JournalDocument(std::string_view bytes) {
  std::map<uint64_t, std::string_view> records;
  size_t position = 0;
  while (position < bytes.size()) {
    const std::optional<uint64_t> index = ReadNumber(bytes, position, ' ');
    if (!index) break;
    const std::optional<uint64_t> length = ReadNumber(bytes, position, '\n');
    // The text and its closing newline must fit before the end. A truncated record ends the scan,
    // dropping it and all that follow.
    if (!length || *length >= bytes.size() - position || bytes[position + *length] != '\n') break;
    // A later record with the same index overwrites the earlier one, and the map yields the
    // records in index order.
    records[*index] = bytes.substr(position, static_cast<size_t>(*length));
    position += static_cast<size_t>(*length) + 1;
  }
  std::string document = "<installactions>";
  for (const auto& [index, text] : records) document.append(text);
  document += "</installactions>";
  return document;
}

bool HasJournal(std::string_view folder) {
  return host::FileExists(std::string(folder) + kJournalFileName);
}

bool RollBackJournal(std::string_view folder, const InstallActionServices& services) {
  const std::string path = std::string(folder) + kJournalFileName;
  // No journal means there is nothing to undo, which counts as done.
  if (!host::FileExists(path)) return true;
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return false;
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  try {
    TXMLTag document;
    document.Parse(JournalDocument(*bytes));
    actions->Assign(document);
  } catch (const std::exception&) {
    // If the parser or Assign rejects the document, the journal counts as unreadable and nothing
    // is rolled back.
    return false;
  }
  actions->Services = services;
  actions->Services.keepBackups = true;
  RemoveTemporariesOf(*actions);
  // A file that was waiting for the restart has its new content under its temporary name; the
  // restart will not come for it.
  for (size_t i = 0; i < actions->Count(); ++i) {
    const auto* file = dynamic_cast<const TInstallFile*>(&actions->Items(i));
    // Font entries keep their temporary file here; every other entry's temporary name is deleted
    // before the rollback.
    if (file != nullptr && !file->IsFont && !file->TmpFileName.empty()) host::DeleteFile(file->TmpFileName);
  }
  actions->Rollback();
  return true;
}

}  // namespace tessaly
