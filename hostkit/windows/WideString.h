// File names reach the Windows APIs as UTF-16; hostkit hands them around as UTF-8.
#pragma once

#include <windows.h>

#include <string>

namespace hostkit {

// The UTF-16 form of a UTF-8 string; empty when the input is not valid UTF-8.
inline std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

}  // namespace hostkit
