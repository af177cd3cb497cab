/*
 * Asks Windows for the executable's path, doubling the buffer until the path fits.
 */
#include <windows.h>

#include <string>

#include "cli/platform/ExecutablePath.h"

namespace psd30 {

std::optional<std::filesystem::path> ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        // A length equal to the buffer's size means the path was cut off. The size goes 260, 520
        // and so on to 33280, where the search gives up.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace psd30
