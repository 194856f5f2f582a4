// The run's journal: the action log written ahead into the run's work folder, so that a run that is
// killed, or whose machine loses power, can still be undone by the next one.
//
// Each record is one action in its saved form, appended before the change it describes reaches the
// disk; an action recorded again (it learnt more after its first record) replaces its earlier
// record. Records are "<index> <length>\n<text>\n": the index of the action in the log, the length
// of the text in bytes and the action as an element of the saved action-log document. A record the
// process could not finish is left out when the journal is read, and so is everything after it.
//
// The journal is flushed to the disk before a file the user had is deleted or replaced (after its
// backup is on the disk too) and before the run saves the registry or INI files; records of new
// files and folders are only written, so that a run of many small files pays one write per file.
// After a power loss such a new file can therefore stay behind; nothing of the user's is lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "install/Actions.h"
#include "platform/FileSystem.h"

namespace tessaly {

inline constexpr char kJournalFileName[] = "Journal";

class TInstallJournal {
 public:
  // Opens the journal in the work folder (with its trailing backslash) for appending, creating it
  // when it is not there. False when it cannot be opened.
  bool Open(std::string_view folder);
  bool IsOpen() const { return file_.has_value(); }
  // Replaces the work folder's journal by one that holds a record of each action of `actions`, on
  // the disk, and opens it for appending: a resumed run starts from the saved state it checked,
  // whatever the folder's journal held meanwhile. False when the journal cannot be replaced.
  bool Rewrite(std::string_view folder, const TInstallActions& actions);
  // Appends one record; false when it could not be written whole.
  bool Append(size_t index, std::string_view text);
  // Flushes what was appended to the disk (once; nothing new, nothing to do).
  bool Sync();
  // Closes the journal and keeps it (a run suspended for a restart goes on with it).
  void Close();
  // Closes and deletes the journal: the run's changes are final, or undone and on the disk.
  bool Discard();
  // The action log written into the journal: before the registry is saved, its actions not yet
  // written go in and the journal is flushed. Not owned; null: none.
  void Attach(TInstallActions* actions) { actions_ = actions; }
  TInstallActions* Attached() const { return actions_; }

 private:
  std::optional<host::File> file_;
  std::string path_;
  bool unsynced_ = false;
  TInstallActions* actions_ = nullptr;
};

// The journal of the running engine (closed unless a run has opened it).
TInstallJournal& RunJournal();

// The records in a journal's bytes as an action-log document (root "installactions"): the last
// record of each index, in index order. Reading stops at the first record that is not whole.
std::string JournalDocument(std::string_view bytes);

// Whether the work folder holds a journal.
bool HasJournal(std::string_view folder);

// Undoes what the journal in the work folder records, last change first, with the backups it names
// (which stay where they are), and first removes the temporary files the killed run was filling
// beside its targets. False when the journal cannot be read; a folder without one is done.
bool RollBackJournal(std::string_view folder, const InstallActionServices& services);

}  // namespace tessaly
