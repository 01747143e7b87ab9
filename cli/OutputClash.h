#pragma once
// Where an output would land: on the file an input reads, or on another output's entry.
//
// A file is the same when its device and inode are (so also through a symbolic or a hard
// link), and also when two names in one folder differ in case alone and the folder takes them
// for one entry (FAT, exFAT and the like ignore case; such a folder on FUSE gives each name
// an inode number of its own, so the numbers cannot tell). The folder itself is asked about
// such names (CReplacingFileSink::FolderTakesAsOne), only for names that CaseFolded makes
// equal: nothing is made in a folder for names that differ otherwise.

#include <string>

namespace kestrin::cli {

// The name with its letters in one case: ASCII, and the other UTF-8 letters by the simple
// Unicode mappings (the lower case of the upper case, so that all forms of a letter meet).
// Bytes that are not UTF-8 stay as they are. Two names that a folder ignoring case takes for
// one give the same result here (wider than any one folder's folding; the folder decides).
std::u32string CaseFolded(const std::string& name);

// Whether writing outPath would replace, or overwrite, the file that inPath reads. "-" is
// standard input as inPath and standard output as outPath (compared by device and inode
// alone). False when either is missing or not a regular file (a device, a pipe).
bool LandsOnInput(const std::string& inPath, const std::string& outPath);

} // namespace kestrin::cli
