#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "cli/platform/FileSafety.h"

namespace psd30 {

std::FILE* CreateNewFile(const std::filesystem::path& path) {
    // O_EXCL with O_CREAT also refuses a dangling symbolic link at path.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = fdopen(descriptor, "wb");
    if (!stream) {
        const int code = errno;
        close(descriptor);
        unlink(path.c_str());
        errno = code;
    }
    return stream;
}

bool SyncToDisk(std::FILE* stream) { return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0; }

void RemoveFileFromHandler(const char* path) { unlink(path); }

void RemoveDirectoryFromHandler(const char* path) { rmdir(path); }

void InstallInterruptHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the tool at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

unsigned TemporaryNameSeed() { return static_cast<unsigned>(getpid()); }

}  // namespace psd30
