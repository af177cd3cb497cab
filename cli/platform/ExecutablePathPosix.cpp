/*
 * Finds the executable by reading the link Linux keeps at /proc/self/exe; without that link there
 * is no answer.
 */
#include <system_error>

#include "cli/platform/ExecutablePath.h"

namespace psd30 {

std::optional<std::filesystem::path> ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

}  // namespace psd30
