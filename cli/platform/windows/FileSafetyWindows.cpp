#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include "cli/platform/FileSafety.h"

namespace psd30 {

std::FILE* CreateNewFile(const std::filesystem::path& path) {
    const int descriptor = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (!stream) {
        const int code = errno;
        _close(descriptor);
        _wunlink(path.c_str());
        errno = code;
    }
    return stream;
}

bool SyncToDisk(std::FILE* stream) { return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0; }

void RemoveFileFromHandler(const char* path) { _unlink(path); }

void RemoveDirectoryFromHandler(const char* path) { _rmdir(path); }

void InstallInterruptHandler(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGBREAK, handler);
}

unsigned TemporaryNameSeed() { return static_cast<unsigned>(_getpid()); }

}  // namespace psd30
