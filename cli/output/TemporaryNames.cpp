/*
 * Builds temporary file names, reads the process id back out of them, and uses that id to remove
 * files that ended runs left in a directory. TemporaryName and the pattern in TemporaryNameProcess
 * must change together, or leftovers are no longer recognised.
 */
#include "cli/output/TemporaryNames.h"

#include <regex>
#include <system_error>

#include "cli/platform/FileSafety.h"

namespace psd30 {
namespace {

// When this run began, for telling its own temporary files from an earlier process's of the same id.
const std::filesystem::file_time_type kRunStart = std::filesystem::file_time_type::clock::now();

// Another process's file is stale once that process has ended. A file with this process's own id
// may be in use now, so it counts only when last modified before kRunStart; an unreadable time
// keeps it.
bool IsStale(const std::filesystem::directory_entry& entry, unsigned process) {
    if (process != TemporaryNameSeed()) return !ProcessMayBeRunning(process);
    std::error_code error;
    const std::filesystem::file_time_type modified = entry.last_write_time(error);
    return !error && modified < kRunStart;
}

}  // namespace

std::string TemporaryName(const std::string& targetName, unsigned process, unsigned counter, int attempt) {
    return "." + targetName + "." + std::to_string(process) + "-" + std::to_string(counter) + "-" +
           std::to_string(attempt) + ".part";
}

std::optional<unsigned> TemporaryNameProcess(const std::string& name) {
    static const std::regex pattern(R"(\..+\.([0-9]{1,10})-[0-9]+-[0-9]+\.part)");
    std::smatch match;
    if (!std::regex_match(name, match, pattern)) return std::nullopt;
    // Ten digits at most always fit unsigned long long, but 9999999999 is beyond 32 bits and is
    // turned away below.
    const unsigned long long process = std::stoull(match[1].str());
    if (process > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<unsigned>(process);
}

std::vector<std::string> RemoveStaleTemporaries(const std::filesystem::path& directory) {
    std::vector<std::string> removed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        const std::optional<unsigned> process = TemporaryNameProcess(name);
        std::error_code ignored;
        // is_regular_file follows links, so links need their own test.
        if (!process || !entry.is_regular_file(ignored) || entry.is_symlink(ignored) || !IsStale(entry, *process)) {
            continue;
        }
        if (std::filesystem::remove(entry.path(), ignored)) removed.push_back(name);
    }
    return removed;
}

}  // namespace psd30
