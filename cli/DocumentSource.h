// Where a document comes from: a file named on the command line, a file
// found in a directory named there, or a stream read into memory (standard
// input "-", a pipe or a FIFO).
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
    std::filesystem::path path;                              // empty for standard input; a stream's name
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // a stream's content
    std::filesystem::path outputStem;  // the output directory below -o: the stem, after any subdirectories

    bool FromMemory() const { return bytes != nullptr; }
    std::span<const std::uint8_t> Bytes() const {
        return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
    }
};

// The documents the command line names: files as given, "-" for standard
// input, directories' *.psd, *.psb and *.pdd files (below every subdirectory
// when recursive), each once however often it is named. Standard input, pipes
// and FIFOs are read into memory. Names that are neither come back as they
// are, so that the command reports them. What cannot become a document (an
// unreadable stream, a directory without documents) is told in problems, one
// message each.
std::vector<DocumentSource> ExpandInputs(const std::vector<std::string>& arguments, bool recursive,
                                         std::vector<std::string>& problems);
// ExpandInputs for a command that reports as it goes: each problem is reported
// on standard error and makes status kExitSomeFailed.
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
