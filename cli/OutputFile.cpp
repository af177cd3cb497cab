/*
 * Keeps an output file only once it is known to be fully written. Create opens the stream,
 * Complete flushes and closes it, and the destructor deletes the file unless Complete succeeded.
 */
#include "cli/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace psd30 {

std::unique_ptr<OutputFile> OutputFile::Create(const std::filesystem::path& path, bool overwrite, std::string& error) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link whose target is missing counts as existing
    // too.
    if (!overwrite && std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) {
        error = path.string() + " exists (use --force to overwrite)";
        return nullptr;
    }
    // "x": fail rather than replace a file that appeared since the check.
    std::FILE* stream = std::fopen(path.string().c_str(), overwrite ? "wb" : "wbx");
    if (!stream) {
        const int code = errno;
        error = code == EEXIST ? path.string() + " exists (use --force to overwrite)"
                               : "cannot write " + path.string() + ": " + std::strerror(code);
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(path, stream));
}

OutputFile::OutputFile(std::filesystem::path path, std::FILE* stream)
    : buffer_(new (std::nothrow) char[kBufferBytes]), path_(std::move(path)), stream_(stream) {
    // setvbuf has to come before any other use of the stream. If the allocation failed, the stream
    // keeps its default buffer.
    if (buffer_) std::setvbuf(stream_, buffer_.get(), _IOFBF, kBufferBytes);
}

OutputFile::~OutputFile() {
    if (completed_) return;
    if (stream_) std::fclose(stream_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

bool OutputFile::Complete(std::string& error) {
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    const int code = errno;
    const bool closed = std::fclose(stream_) == 0;
    // Cleared even when closing failed, so that the destructor does not close it twice but still
    // removes the file.
    stream_ = nullptr;
    if (!flushed || !closed) {
        error = "cannot write " + path_.string() + ": " + std::strerror(code);
        return false;
    }
    completed_ = true;
    return true;
}

}  // namespace psd30
