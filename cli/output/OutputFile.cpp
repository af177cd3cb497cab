/*
 * Writes an output file under a temporary name beside its target and puts it in place by a rename,
 * so the target's name never shows half-written data. Create checks the target, makes the
 * temporary file and opens a buffered stream on it. The caller writes to stream() and must then
 * call Complete, which syncs, closes, checks the target again and renames. An object destroyed
 * without a successful Complete discards its temporary file. cleanup_ holds the temporary name for
 * the interrupt handler from just before the file is made until it is renamed or removed.
 */
#include "cli/output/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "cli/output/TemporaryNames.h"
#include "cli/platform/FileSafety.h"

namespace psd30 {
namespace {

// The name stays in the target's own directory, so that the final rename does not have to cross
// file systems. The counter is atomic, so threads writing at the same time draw different numbers.
std::filesystem::path TemporaryPath(const std::filesystem::path& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    return target.parent_path() / TemporaryName(target.filename().string(), TemporaryNameSeed(), counter++, attempt);
}

}  // namespace

// symlink_status looks at the link itself, so even a dangling link is refused. Links and special
// files are refused whatever overwrite says. A status that cannot be read counts as no refusal,
// and making the temporary file then reports any real trouble.
std::optional<std::string> TargetRefusal(const std::filesystem::path& target, bool overwrite) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(target, error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    if (std::filesystem::is_symlink(status)) {
        return target.string() + " is a symbolic link; the tool does not write through links";
    }
    if (!std::filesystem::is_regular_file(status)) return target.string() + " exists and is not a regular file";
    if (!overwrite) return target.string() + " exists (use --force to overwrite)";
    return std::nullopt;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::filesystem::path& target, bool overwrite,
                                               std::string& error) {
    if (const std::optional<std::string> refusal = TargetRefusal(target, overwrite)) {
        error = *refusal;
        return nullptr;
    }
    // Each attempt builds a new object with a new name. One dropped by continue has no stream, so
    // its destructor deletes nothing and leaves the other owner's file alone.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::unique_ptr<OutputFile> file(new OutputFile(target, TemporaryPath(target, attempt), overwrite));
        const int descriptor = file->MakeTemporary(error);
        if (descriptor == kRefused) return nullptr;
        if (descriptor == kNameTaken) continue;
        file->stream_ = StreamOnNewFile(descriptor, file->temporary_);
        if (!file->stream_) {
            file->cleanup_.Release();
            error = "cannot write in " + target.parent_path().string() + ": " + std::strerror(errno);
            return nullptr;
        }
        // setvbuf must come before the first write. buffer_ is null when its nothrow allocation
        // failed, and the stream then keeps its default buffer.
        if (file->buffer_) std::setvbuf(file->stream_, file->buffer_.get(), _IOFBF, kBufferBytes);
        return file;
    }
    error = "cannot make a temporary file beside " + target.string();
    return nullptr;
}

// temporaryText_ is built from temporary_, so temporary_ must stay declared before it in the
// class.
OutputFile::OutputFile(std::filesystem::path target, std::filesystem::path temporary, bool overwrite)
    : buffer_(new (std::nothrow) char[kBufferBytes]),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      temporaryText_(temporary_.string()),
      overwrite_(overwrite) {}

// The name is marked before the file exists, so no interrupt can find a file that the handler does
// not know. The section only records its outcome in step and code; the messages, which allocate,
// are built after it ends.
int OutputFile::MakeTemporary(std::string& error) {
    // Nothing in the section allocates: the interrupted thread may hold the allocator's lock.
    enum class Step { Made, Interrupted, Unmarked, NotMade } step = Step::NotMade;
    int descriptor = -1;
    int code = 0;
    {
        const CleanupSection section;
        if (section.Interrupted()) {
            step = Step::Interrupted;
        } else if (!cleanup_.Mark(temporaryText_, InterruptCleanup::Kind::File)) {
            step = Step::Unmarked;
        } else {
            descriptor = CreateNewFileDescriptor(temporary_);
            code = errno;
            step = descriptor >= 0 ? Step::Made : Step::NotMade;
            if (descriptor < 0) cleanup_.Release();  // nothing was made: the name may be someone else's
        }
    }
    switch (step) {
    case Step::Made: return descriptor;
    case Step::Interrupted: error = "interrupted"; return kRefused;
    case Step::Unmarked:
        error = "cannot make a temporary file beside " + target_.string() + ": too many files at once";
        return kRefused;
    case Step::NotMade: break;
    }
    // Only a name already in use is worth another attempt; other errors, such as a missing
    // permission, end Create.
    if (code == EEXIST) return kNameTaken;
    error = "cannot write in " + target_.parent_path().string() + ": " + std::strerror(code);
    return kRefused;
}

// A null stream_ here means that no file was made or that it was already removed. The stream is
// closed first because Windows does not remove an open file.
OutputFile::~OutputFile() {
    if (completed_) return;
    if (stream_) {
        std::fclose(stream_);
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
    cleanup_.Release();
}

bool OutputFile::Fail(const std::string& what, const std::string& cause, std::string& error) {
    error = what + ": " + cause;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    cleanup_.Release();
    return false;
}

// Data is synced and closed before the rename, so a full disk leaves the old target untouched.
// Each errno is saved at once because the next call may change it; when both steps fail, the
// sync's error is the one reported.
bool OutputFile::Complete(std::string& error) {
    const bool synced = SyncToDisk(stream_) && !std::ferror(stream_);
    const int syncCode = errno;
    const bool closed = std::fclose(stream_) == 0;
    const int closeCode = errno;
    // fclose ends the stream even when it fails, so the destructor must not close it again.
    stream_ = nullptr;
    if (!synced || !closed) {
        return Fail("cannot write " + target_.string(), std::strerror(synced ? closeCode : syncCode), error);
    }
    // The target may have changed since the run began: check again right before replacing it.
    if (const std::optional<std::string> refusal = TargetRefusal(target_, overwrite_)) {
        error = *refusal;
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        cleanup_.Release();
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(temporary_, target_, renamed);
    if (renamed) return Fail("cannot rename into " + target_.string(), renamed.message(), error);
    cleanup_.Release();
    completed_ = true;
    return true;
}

// A short write returns early and the destructor removes the temporary file. Buffered data may
// fail only when flushed, so success is decided by Complete.
bool WriteTextFile(const std::filesystem::path& target, const std::string& text, bool overwrite, std::string& error) {
    std::unique_ptr<OutputFile> file = OutputFile::Create(target, overwrite, error);
    if (!file) return false;
    if (std::fwrite(text.data(), 1, text.size(), file->stream()) != text.size()) {
        error = "cannot write " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    return file->Complete(error);
}

}  // namespace psd30
