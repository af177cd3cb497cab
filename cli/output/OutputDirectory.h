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

// The directories a run made, each marked for an interrupt from before it is
// made until it can no longer be left empty: once a file is in place below it
// (a document's set is complete), or once no document in flight uses it and it
// is removed as empty. What is still held when the run ends and is empty is
// removed then, the innermost first. A document's directory may hold another
// one's, so a directory is in use while any document below it is in flight.
// A run holds marks for the documents in flight only, whatever their number.
class MadeDirectories {
public:
    MadeDirectories() = default;
    ~MadeDirectories();
    MadeDirectories(const MadeDirectories&) = delete;
    MadeDirectories& operator=(const MadeDirectories&) = delete;

    // Makes path and any missing parents, and uses them (and those this run
    // made above them) until Settle(path); false with the reason.
    bool MakeMissing(const std::filesystem::path& path, std::string& error);
    // The document writing in path is done: holdsFiles, and every directory
    // the run made down to path is no longer the interrupt's; otherwise those
    // no other document uses are removed when empty.
    void Settle(const std::filesystem::path& path, bool holdsFiles);

private:
    struct Made {
        std::filesystem::path path;
        std::unique_ptr<InterruptCleanup> cleanup;
        int users = 0;  // documents in flight at or below it
    };
    bool MakeOne(const std::filesystem::path& directory, std::string& error);
    void Use(const std::filesystem::path& path, int change);
    std::vector<Made> made_;  // outer ones before those they hold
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
    // The document's set is complete (or it failed): what the run made for it
    // is settled (MadeDirectories::Settle). Once; later calls do nothing.
    void Settle();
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
    bool inUse_ = false;  // made_ counts this document among its directories' users
};

// Whether a file name is one the tool writes by itself (composite.png,
// layer-007.pam, layers.json, index.html).
bool IsToolOutputName(const std::string& name);

}  // namespace psd30
