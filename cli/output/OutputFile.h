// One output file, written safely: to a new temporary file in the target's
// directory, flushed to the disk, and renamed over the target only when
// complete. The target is never a symbolic link or anything but a regular
// file; a temporary file that is not completed is removed, by the destructor
// or (on Ctrl-C) by the interrupt handler.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/output/InterruptCleanup.h"

namespace psd30 {

// Why the tool may not write target ("exists (use --force to overwrite)",
// "is a symbolic link; ..."), or nothing when it may.
std::optional<std::string> TargetRefusal(const std::filesystem::path& target, bool overwrite);

class OutputFile {
public:
    // Null with the reason in error.
    static std::unique_ptr<OutputFile> Create(const std::filesystem::path& target, bool overwrite, std::string& error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return stream_; }
    const std::filesystem::path& target() const { return target_; }
    // Flushes, syncs, closes and renames into place. False with the reason
    // when the data did not reach the disk or the target may no longer be replaced.
    bool Complete(std::string& error);

private:
    OutputFile(std::filesystem::path target, std::filesystem::path temporary, bool overwrite);
    bool Fail(const std::string& what, const std::string& cause, std::string& error);
    // Marks and makes the temporary file as one step: its descriptor, kNameTaken, or kRefused with the reason.
    static constexpr int kNameTaken = -1;
    static constexpr int kRefused = -2;
    int MakeTemporary(std::string& error);

    // Images are written a row at a time; a buffer of a few hundred KiB turns
    // that into few, large writes (larger ones were no faster, and each image
    // being written holds one; the stream is closed before the buffer goes).
    static constexpr std::size_t kBufferBytes = std::size_t{256} << 10;
    std::unique_ptr<char[]> buffer_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::string temporaryText_;  // as the interrupt handler removes it, made before the file
    InterruptCleanup cleanup_;
    bool overwrite_;
    std::FILE* stream_ = nullptr;
    bool completed_ = false;
};

// A whole text file (layers.json, index.html), written the same safe way.
bool WriteTextFile(const std::filesystem::path& target, const std::string& text, bool overwrite, std::string& error);

}  // namespace psd30
