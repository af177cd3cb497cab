/*
 * Implements the file and signal calls with the Windows C runtime and system API. Paths go through
 * the wide-character functions, except in the two handler removals, which take narrow text.
 * Holding off interrupts does nothing here, so the order of steps in the callers has to do without
 * it.
 */
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>

#include "cli/platform/FileSafety.h"

namespace psd30 {

int CreateNewFileDescriptor(const std::filesystem::path& path) {
    // _O_EXCL with _O_CREAT fails when the name exists, and _O_BINARY keeps line ends as written.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* StreamOnNewFile(int descriptor, const std::filesystem::path& path) {
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (!stream) {
        const int code = errno;
        _close(descriptor);
        _wunlink(path.c_str());
        errno = code;
    }
    return stream;
}

bool MakeDirectory(const std::filesystem::path& path) { return _wmkdir(path.c_str()) == 0; }

bool SyncToDisk(std::FILE* stream) { return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0; }

void RemoveFileFromHandler(const char* path) { _unlink(path); }

void RemoveDirectoryFromHandler(const char* path) { _rmdir(path); }

void PauseFromHandler() { Sleep(1); }

// The console's handlers run on a thread of their own: no other thread is
// stopped in the middle of a step, so there is nothing to hold off.
void InstallInterruptHandler(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGBREAK, handler);
}

void HoldOffInterrupts() {}

void ResumeInterrupts() {}

unsigned TemporaryNameSeed() { return static_cast<unsigned>(_getpid()); }

// Only ERROR_INVALID_PARAMETER shows that no such process exists; a refusal of access still means
// that it may run. An ended process can still be opened while others hold handles to it, so a wait
// of zero tells the two apart: it times out only while the process runs.
bool ProcessMayBeRunning(unsigned id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace psd30
