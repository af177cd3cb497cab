// What an interrupt (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) must remove before the
// tool ends: the temporary files being written and the directories made for
// them. Paths are kept in a fixed table of static buffers, so that the signal
// handler only reads memory and calls unlink, rmdir and nanosleep.
//
// A file or directory is marked before it is made, in a CleanupSection: the
// interrupt waits for the section to end (it never runs on the thread inside
// one), and no section begins once the cleanup has, so nothing a thread makes
// while another runs the handler outlives the tool.
#pragma once

#include <filesystem>
#include <string>

namespace psd30 {

// Installs the handler (once; later calls do nothing).
void InstallInterruptCleanup();

// Marks a path for removal by the handler for as long as the object lives.
// Directories are removed after files, the most recent first, and only when empty.
class InterruptCleanup {
public:
    enum class Kind { File, Directory };
    InterruptCleanup() = default;
    ~InterruptCleanup() { Release(); }
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;

    // Marks path (no allocation: callable in a CleanupSection); false when the
    // table is full or the path too long, and then nothing would be removed.
    bool Mark(const std::string& path, Kind kind);
    // The path is no longer the handler's to remove (renamed into place, or removed).
    void Release();

private:
    int slot_ = -1;
};

// Making an entry and marking it, as one step (see above).
class CleanupSection {
public:
    CleanupSection();
    ~CleanupSection();
    CleanupSection(const CleanupSection&) = delete;
    CleanupSection& operator=(const CleanupSection&) = delete;

    // An interrupt is being handled: make nothing more.
    bool Interrupted() const { return interrupted_; }

private:
    bool interrupted_ = false;
};

}  // namespace psd30
