// The file-system calls behind safe output, one platform file each (POSIX
// here, Windows beside it): a new file that never existed before, data forced
// to the disk, and removal of partial output when an interrupt ends the tool.
#pragma once

#include <cstdio>
#include <filesystem>

namespace psd30 {

// Creates path, which must not exist (not even as a symbolic link), for
// writing in binary; null with errno set when it cannot.
std::FILE* CreateNewFile(const std::filesystem::path& path);

// Flushes the stream and asks the system to put its data on the disk.
bool SyncToDisk(std::FILE* stream);

// Removes a file or an empty directory; callable from a signal handler.
void RemoveFileFromHandler(const char* path);
void RemoveDirectoryFromHandler(const char* path);

// Sends SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on Windows) to handler.
void InstallInterruptHandler(void (*handler)(int));

// An unpredictable number for temporary names.
unsigned TemporaryNameSeed();

}  // namespace psd30
