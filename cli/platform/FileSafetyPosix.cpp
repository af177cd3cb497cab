/*
 * Implements the file and signal calls with POSIX functions. The handler functions use only calls
 * that are allowed inside a signal handler. HoldOffInterrupts and ResumeInterrupts work as a pair
 * on one thread, passing its earlier mask through heldOffFrom; a second hold before the resume
 * would overwrite that mask and leave the signals blocked.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "cli/platform/FileSafety.h"

namespace psd30 {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

sigset_t InterruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kInterrupts) sigaddset(&set, signal);
    return set;
}

thread_local sigset_t heldOffFrom;  // the thread's mask before HoldOffInterrupts

}  // namespace

int CreateNewFileDescriptor(const std::filesystem::path& path) {
    // O_EXCL with O_CREAT also refuses a dangling symbolic link at path.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::FILE* StreamOnNewFile(int descriptor, const std::filesystem::path& path) {
    std::FILE* stream = fdopen(descriptor, "wb");
    if (!stream) {
        // close and unlink may change errno, so the cause of the failure is kept for the caller.
        const int code = errno;
        close(descriptor);
        unlink(path.c_str());
        errno = code;
    }
    return stream;
}

bool MakeDirectory(const std::filesystem::path& path) { return mkdir(path.c_str(), 0777) == 0; }

bool SyncToDisk(std::FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

void RemoveFileFromHandler(const char* path) { unlink(path); }

void RemoveDirectoryFromHandler(const char* path) { rmdir(path); }

void PauseFromHandler() {
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}

void InstallInterruptHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Blocks the whole set while the handler runs, so a different interrupt cannot break into its
    // cleanup.
    action.sa_mask = InterruptSet();
    action.sa_flags = SA_RESETHAND;  // a second signal of the kind ends the tool at once
    for (const int signal : kInterrupts) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

void HoldOffInterrupts() {
    const sigset_t set = InterruptSet();
    pthread_sigmask(SIG_BLOCK, &set, &heldOffFrom);
}

void ResumeInterrupts() { pthread_sigmask(SIG_SETMASK, &heldOffFrom, nullptr); }

unsigned TemporaryNameSeed() { return static_cast<unsigned>(getpid()); }

// Signal 0 only tests for existence. Id 0 and negative ids would address process groups, so they
// are ruled out first. A failure other than ESRCH, such as EPERM, means that the process exists
// but belongs to someone else.
bool ProcessMayBeRunning(unsigned id) {
    if (id == 0 || id > static_cast<unsigned>(INT32_MAX)) return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

}  // namespace psd30
