// ExecutablePath on Windows: the file the process was started from.
#include <windows.h>

#include <string>

#include "cli/ExecutablePath.h"

namespace psd30 {

std::optional<std::filesystem::path> ExecutablePath() {
    // The call truncates silently to the buffer; grow it until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    while (buffer.size() <= 32768) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

}  // namespace psd30
