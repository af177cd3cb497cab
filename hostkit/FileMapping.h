// A read-only view of a whole file, the one platform-specific piece of the
// file stream (a memory mapping here; kept small so another system's mapping
// call can stand in for it). Where the system allows, a large file's pages are
// mapped on a thread of its own a little ahead of the reads, so that the
// reading thread meets few page faults, and the pages the reads have left
// behind are let go, on that thread too, as the reads go on (they stay in the
// system's cache, and fault in again if read again): the view of a file of any
// size holds a few tens of megabytes around the reads, not every page read so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "hostkit/PagePopulation.h"

namespace hostkit {

class FileMapping {
public:
    FileMapping() = default;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping() { Unmap(); }

    // Maps the file; false when it cannot be opened or mapped. An empty file maps to no bytes.
    bool Map(const std::string& path);
    void Unmap();
    bool Mapped() const { return mapped_; }
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    // Bytes from `position` on are read next, `length` of them at once.
    void WillRead(std::uint64_t position, std::uint64_t length);

    static bool FileExists(const std::string& path);

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<PagePopulator> readAhead_;  // large files only
    std::uint64_t readSinceRelease_ = 0;        // bytes asked for since pages were last let go
    [[maybe_unused]] void* platform_ = nullptr;  // the system's mapping object (Windows only)
};

}  // namespace hostkit
