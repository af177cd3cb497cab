// A file being written: made only when it does not exist (unless overwriting
// is allowed), and removed again unless it was completed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace psd30 {

class OutputFile {
public:
    // Null with the reason in error; "exists" is told apart so the caller can suggest --force.
    static std::unique_ptr<OutputFile> Create(const std::filesystem::path& path, bool overwrite, std::string& error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return stream_; }
    const std::filesystem::path& path() const { return path_; }
    // Flushes and closes; the file stays. False with the reason when the data did not reach the disk.
    bool Complete(std::string& error);

private:
    OutputFile(std::filesystem::path path, std::FILE* stream);

    // Images are written a row at a time; a large buffer turns that into few,
    // large writes (the stream is closed before the buffer goes).
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer_;
    std::filesystem::path path_;
    std::FILE* stream_ = nullptr;
    bool completed_ = false;
};

}  // namespace psd30
