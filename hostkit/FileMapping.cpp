// POSIX twin of the platform file; the Windows one is windows/FileMappingWindows.cpp.
#include "hostkit/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace hostkit {
namespace {

// How far ahead of the reads the pages are mapped, in pieces of what size:
// enough that the reader seldom waits for a fault (a piece is mapped in well
// under the time its bytes take to inflate), little enough that what a view
// holds stays small against the band a transfer decodes. A reader of
// several streams of one file (a layer's channels, each inflated a band at a
// time) moves the window from one to the next, so the window is paid for each
// decoding thread, not each stream.
constexpr std::uint64_t kReadAheadBytes = std::uint64_t{256} << 10;
constexpr std::size_t kReadAheadPiece = std::size_t{256} << 10;
// How often, in bytes read, the pages outside the reads' window are let go,
// and how much below the reads stays: often enough that what a view holds
// does not grow with the file, seldom enough that it costs nothing.
constexpr std::uint64_t kReleaseEveryBytes = std::uint64_t{256} << 10;
constexpr std::uint64_t kKeepBehindBytes = std::uint64_t{128} << 10;

}  // namespace

bool FileMapping::Map(const std::string& path) {
    Unmap();
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        close(descriptor);
        mapped_ = true;
        return true;
    }
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);  // the mapping keeps the file
    if (view == MAP_FAILED) return false;
    madvise(view, size, MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(view);
    size_ = size;
    mapped_ = true;
    if (size >= kPopulateThreshold) {
        try {
            readAhead_ = std::make_unique<PagePopulator>(view, size, PageUse::Read, 1, kReadAheadPiece);
        } catch (const std::exception&) {
            // The pages fault in as they are read.
        }
    }
    return true;
}

void FileMapping::WillRead(std::uint64_t position, std::uint64_t length) {
    if (!readAhead_ || position >= size_) return;
    const std::uint64_t to = std::min<std::uint64_t>(size_, position + length + kReadAheadBytes);
    readAhead_->Want(static_cast<std::size_t>(position), static_cast<std::size_t>(to));
    readSinceRelease_ += length;
    if (readSinceRelease_ >= kReleaseEveryBytes) {
        readSinceRelease_ = 0;
        const std::uint64_t before = position > kKeepBehindBytes ? position - kKeepBehindBytes : 0;
        readAhead_->LetGoOutside(static_cast<std::size_t>(before), static_cast<std::size_t>(to));
    }
}

void FileMapping::Unmap() {
    readAhead_.reset();  // its thread touches the mapping no more
    readSinceRelease_ = 0;
    if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

bool FileMapping::FileExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace hostkit
