// The output directory of one document: made (with any missing parents) when
// the first file is about to be written, removed again when the run leaves it
// empty, cleared of the temporary files an ended run left in it, and, under
// --force, cleared of the earlier run's outputs that this run did not write
// again, once the document's new set is complete.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/output/InterruptCleanup.h"

namespace psd30 {

// The record beside an export's images, which lists the files the run wrote.
inline constexpr const char* kLayersJsonName = "layers.json";

// Why the tool cannot use path as an output directory (a file, a symbolic
// link), or nothing when it exists as a directory or can be made.
std::optional<std::string> DirectoryRefusal(const std::filesystem::path& path);

// The directories a run made, marked for an interrupt from before each is made
// until the run ends; then those left empty are removed, the innermost first.
// Held for the whole run: a document's directory may hold the next one's.
class MadeDirectories {
public:
    MadeDirectories() = default;
    ~MadeDirectories();
    MadeDirectories(const MadeDirectories&) = delete;
    MadeDirectories& operator=(const MadeDirectories&) = delete;

    // Makes path and any missing parents; false with the reason.
    bool MakeMissing(const std::filesystem::path& path, std::string& error);

private:
    struct Made {
        std::filesystem::path path;
        std::unique_ptr<InterruptCleanup> cleanup;
    };
    bool MakeOne(const std::filesystem::path& directory, std::string& error);
    std::vector<Made> made_;  // outermost first
};

class OutputDirectory {
public:
    OutputDirectory(std::filesystem::path path, MadeDirectories& made);
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Makes the directory when it is missing, and notes the earlier run's
    // outputs in it (before this run replaces any); false with the reason.
    bool Make(std::string& error);
    // A file of this run's set, now in place.
    void Written(const std::string& fileName) { written_.insert(fileName); }
    bool AnyWritten() const { return !written_.empty(); }
    // Removes the earlier run's outputs that this run did not write; their names.
    std::vector<std::string> RemoveStale();
    // The temporary files of an ended run that Make removed.
    const std::vector<std::string>& TemporariesRemoved() const { return temporariesRemoved_; }

private:
    std::set<std::string> EarlierOutputs() const;

    std::filesystem::path path_;
    MadeDirectories& made_;
    std::set<std::string> written_;
    std::vector<std::string> temporariesRemoved_;
    std::set<std::string> earlier_;
    bool ready_ = false;
};

// Whether a file name is one the tool writes by itself (composite.png,
// layer-007.pam, layers.json, index.html).
bool IsToolOutputName(const std::string& name);

}  // namespace psd30
