#pragma once
// File services of the current directory. The program names files in CP437;
// on disk the names are UTF-8, and a name that is not valid UTF-8 is read as
// CP437 (files copied from an old system). Lookups ignore case by the CP437
// rules, as the program's old directory did.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kal::platform {

// The on-disk name of a CP437 file name.
std::string diskFileName(std::string_view cp437Name);
// The CP437 name of an on-disk name.
std::string programFileName(std::string_view diskName);
// A CP437 name in upper case, as the directory compares and reports names.
std::string foldedFileName(std::string_view cp437Name);

// The on-disk name of the entry of the current directory called `cp437Name`
// in any case: the exact spelling first, then a regular file, then any other
// entry (so that opening a directory of that name fails loudly). Empty when
// there is none.
std::string findFile(std::string_view cp437Name);
// What to open for `cp437Name`: the existing entry, or the on-disk name of a new file.
std::string pathForFile(std::string_view cp437Name);

struct DirectoryEntry {
    std::string name;      // CP437, as on disk (case kept)
    std::string diskName;  // the bytes of the directory entry
};

// The normal files of the current directory with the extension `extension`
// in any case ("erg" finds MAX-MUST.ERG): regular files, links to them
// included, hidden ones (a leading ".") left out. Directory order, at most `limit`.
std::vector<DirectoryEntry> listFiles(std::string_view extension, std::size_t limit);

// The current directory as CP437 text; empty when it cannot be told.
std::string currentDirectoryText();

// Opens a regular file like open(2) but never waits on a pipe or a device:
// anything else fails with EISDIR (a directory) or EIO, and errno says so.
int openRegularFile(const std::string& path, int flags);

}  // namespace kal::platform
