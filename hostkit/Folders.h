// Folders of the host's file system, for the tool and the tests: the few calls
// they need, kept in one platform file each (POSIX here, Windows beside it).
#pragma once

#include <filesystem>
#include <vector>

namespace hostkit {

// True when path names an existing folder.
bool IsFolder(const std::filesystem::path& path);

// Makes the folder and any missing parents; true when it exists afterwards.
bool MakeFolders(const std::filesystem::path& path);

// The regular files in a folder (and, when recursive, in its subfolders),
// sorted; empty when the folder cannot be read.
std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder, bool recursive);

}  // namespace hostkit
