// Where a document comes from: a file named on the command line, a file
// found in a directory named there, or standard input ("-", read into memory).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hostkit/Import.h"

namespace hostkit {
class Environment;
}

namespace psd30 {

struct DocumentSource {
    std::string display;                                     // as messages name it: the path, or "stdin"
    std::filesystem::path path;                              // empty for standard input
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // standard input's content
    std::filesystem::path outputStem;  // the output directory below -o: the stem, after any subdirectories

    bool FromMemory() const { return bytes != nullptr; }
    std::span<const std::uint8_t> Bytes() const {
        return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
    }
};

// The documents the command line names: files as given, "-" for standard
// input, directories' *.psd, *.psb and *.pdd files (below every subdirectory
// when recursive). Names that are neither come back as they are, so that
// the command reports them. An unreadable standard input is reported in error.
std::vector<DocumentSource> ExpandInputs(const std::vector<std::string>& arguments, bool recursive, std::string& error);
// ExpandInputs for a command that reports as it goes: an unreadable standard
// input is reported on standard error and makes status kExitSomeFailed.
std::vector<DocumentSource> ExpandInputsReporting(const std::vector<std::string>& arguments, bool recursive,
                                                  int& status);

// The module's import of a source, from its path or its bytes (no probe for bytes).
hostkit::ImportResult ImportSource(hostkit::Environment& environment, const DocumentSource& source,
                                   hostkit::ImportOptions options);
// The same attached once, for transferring its images one at a time.
std::unique_ptr<hostkit::ImportSession> OpenSource(hostkit::Environment& environment, const DocumentSource& source,
                                                  hostkit::ImportOptions options);

// Why a file cannot be read at all ("no such file"), or nothing when it can be opened.
std::optional<std::string> UnopenableReason(const std::filesystem::path& path);

}  // namespace psd30
