// Where the running executable lives, to find the module beside it. Each
// platform has its own implementation file (ExecutablePathPosix.cpp here).
#pragma once

#include <filesystem>
#include <optional>

namespace psd30 {

// The running executable's own file, when the system tells it.
std::optional<std::filesystem::path> ExecutablePath();

}  // namespace psd30
