// Case-insensitive lookup of names in host folders, for the path resolver.
//
// Windows names match without regard to case; host folders do not. Finding "SETUP.INI" when the
// host holds "Setup.ini" means reading the folder, and doing that for every new file an
// installation creates would make filling a folder quadratic. So each folder that was read keeps an
// index (upper-cased ANSI name -> host name) while its modification time is unchanged, and the
// layer's own changes update it in place instead of invalidating it.
//
// The index trusts the folder's modification time. Where the kernel stamps a change finely once the
// time was read (the multigrain timestamps of recent Linux file systems), every change after the
// index was checked shows. Elsewhere a change that another process makes within the same clock tick
// as one the index has seen goes unnoticed until the folder changes again: a name differing only in
// case may then be missed. Only a few folders are kept; the least recently
// used one is dropped first.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::host::FolderIndex {

// The ANSI spelling of a host (UTF-8) name in the machine's code page; empty when the code page
// cannot spell it, so that no ANSI path can name it.
std::optional<std::string> HostNameToAnsi(std::string_view hostName);

// Every entry of a host folder but "." and "..", as (host name, ANSI name), in the host's order;
// names the code page cannot spell are left out. Empty when the folder cannot be read.
std::vector<std::pair<std::string, std::string>> ReadFolder(const std::string& hostFolder);

// The host name of the first entry of `hostFolder` whose ANSI name, upper-cased, is `upperAnsiName`.
std::optional<std::string> Find(const std::string& hostFolder, std::string_view upperAnsiName);
// The same for a folder the caller has just stat'ed (a folder, followed through links): the index
// is checked against that answer instead of asking the host again.
std::optional<std::string> Find(const std::string& hostFolder, const struct stat& folder,
                                std::string_view upperAnsiName);

// The layer created `hostPath` (a file or folder), or removed or renamed it away.
void NoteAdded(const std::string& hostPath);
void NoteRemoved(const std::string& hostPath);

// Forgets every index.
void Clear();

}  // namespace tessaly::host::FolderIndex
