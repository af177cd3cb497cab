// What an interrupt (Ctrl-C, SIGTERM) must remove before the tool ends: the
// temporary files being written and the directories made for them. Paths are
// kept in a fixed table of static buffers, so that the signal handler only
// reads memory and calls unlink and rmdir.
#pragma once

#include <filesystem>

namespace psd30 {

// Installs the handler (once; later calls do nothing).
void InstallInterruptCleanup();

// Marks a path for removal by the handler for as long as the object lives.
// Directories are removed after files, the most recent first, and only when empty.
class InterruptCleanup {
public:
    enum class Kind { File, Directory };
    InterruptCleanup(const std::filesystem::path& path, Kind kind);
    ~InterruptCleanup() { Release(); }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // The path is no longer the handler's to remove (renamed into place, or removed).
    void Release();

private:
    int slot_ = -1;  // -1: the table was full or the path too long; nothing is removed
};

}  // namespace psd30
