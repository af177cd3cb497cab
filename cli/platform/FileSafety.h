// The file-system calls behind safe output, one platform file each (POSIX
// here, Windows beside it): a new file that never existed before, data forced
// to the disk, and removal of partial output when an interrupt ends the tool.
#pragma once

#include <cstdio>
#include <filesystem>

namespace psd30 {

// Creates path, which must not exist (not even as a symbolic link), for
// writing in binary; a descriptor, or -1 with errno set. Makes no allocation,
// so that it may run while interrupts are held off.
int CreateNewFileDescriptor(const std::filesystem::path& path);
// A stream on a descriptor CreateNewFileDescriptor made at path; null with
// errno set (the descriptor closed and the file removed) when it cannot.
std::FILE* StreamOnNewFile(int descriptor, const std::filesystem::path& path);

// Makes one directory; false with errno set (EEXIST when something is there).
bool MakeDirectory(const std::filesystem::path& path);

// Flushes the stream and asks the system to put its data on the disk.
bool SyncToDisk(std::FILE* stream);

// Removes a file or an empty directory; callable from a signal handler.
void RemoveFileFromHandler(const char* path);
void RemoveDirectoryFromHandler(const char* path);
// Waits about a millisecond; callable from a signal handler.
void PauseFromHandler();

// Sends SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (Ctrl-C and Ctrl-Break on
// Windows) to handler, except those the tool was started with ignored (nohup).
// The handler runs with all of them held off.
void InstallInterruptHandler(void (*handler)(int));

// Holds those signals off the calling thread until ResumeInterrupts (they wait,
// pending, or go to another thread); not nested.
void HoldOffInterrupts();
void ResumeInterrupts();

// An unpredictable number for temporary names: the process id.
unsigned TemporaryNameSeed();
// Whether a process of this id may still be running (false only when none is).
bool ProcessMayBeRunning(unsigned id);

}  // namespace psd30
