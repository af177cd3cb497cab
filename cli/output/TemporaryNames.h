// The names of the tool's temporary files, ".composite.png.4711-3-0.part"
// beside composite.png (the process id, a counter of the run, the attempt),
// and the removal of those an ended run left behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace psd30 {

// Hidden, and never a name the tool exports.
std::string TemporaryName(const std::string& targetName, unsigned process, unsigned counter, int attempt);
// The process id in a name of that pattern; nothing for any other name.
std::optional<unsigned> TemporaryNameProcess(const std::string& name);

// Removes the regular files of directory named by the pattern whose process
// no longer runs (or, named by this process's id, that are older than this
// run: a process before it had the same id); their names.
std::vector<std::string> RemoveStaleTemporaries(const std::filesystem::path& directory);

}  // namespace psd30
