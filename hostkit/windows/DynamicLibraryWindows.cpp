// DynamicLibrary on Windows: LoadLibrary and GetProcAddress.
#include <windows.h>

#include <string>

#include "hostkit/DynamicLibrary.h"
#include "hostkit/windows/WideString.h"

namespace hostkit {
namespace {

std::string SystemErrorText(DWORD code) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // the pointer, hence the cast of &text; LocalFree must release it.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

bool DynamicLibrary::Open(const std::string& path, std::string& error) {
    // The library held so far is unloaded first, so a failed Open leaves none loaded.
    Close();
    const std::wstring widePath = WideFromUtf8(path);
    if (widePath.empty()) {
        error = "the file name is empty or not valid UTF-8";
        return false;
    }
    // A file that is no loadable library must come back as an error, never as a
    // message box waiting for a user.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    // For an absolute path, this flag makes the search for the library's own dependencies start in
    // its folder rather than the program's.
    HMODULE module = LoadLibraryExW(widePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Must be read before the error mode is restored, since another system call may overwrite it.
    const DWORD code = GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    if (!module) {
        error = path + ": " + SystemErrorText(code);
        return false;
    }
    handle_ = module;
    return true;
}

void DynamicLibrary::Close() {
    // Pointers obtained from Symbol must not be used once the library is unloaded.
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (!handle_) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace hostkit
