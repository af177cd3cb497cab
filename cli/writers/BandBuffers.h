// The buffers a PNG band passes through (its unfiltered rows, its deflate
// data), kept for reuse across bands and images, one kind serving as the
// other. A fresh large buffer costs a page fault and the system's zeroing per
// page, on the thread that first writes it: for the rows, the delivering
// thread. A few idle buffers, up to a fixed number of bytes between them, are
// kept; the rest are freed as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <vector>

#include "cli/deflate/UninitialisedBytes.h"

namespace psd30 {

using RowBytes = UninitialisedBytes;
using DeflateBytes = UninitialisedBytes;

// Idle buffers, at most `keepBytes` of capacity between them.
template <typename Buffer>
class BufferPool {
public:
    explicit BufferPool(std::size_t keepBytes) : keepBytes_(keepBytes) {}

    // An empty buffer, with room for `bytes` where an idle one has it.
    Buffer Take(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        if (idle_.empty()) return {};
        std::size_t pick = 0;
        for (std::size_t i = 0; i < idle_.size(); ++i) {
            if (idle_[i].capacity() >= bytes) {
                pick = i;
                break;
            }
        }
        Buffer buffer = std::move(idle_[pick]);
        idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(pick));
        idleBytes_ -= buffer.capacity();
        return buffer;
    }

    void Give(Buffer buffer) {
        buffer.clear();
        const std::size_t bytes = buffer.capacity();
        if (bytes == 0) return;
        const std::lock_guard lock(mutex_);
        if (idleBytes_ + bytes > keepBytes_) return;  // freed on leaving
        idleBytes_ += bytes;
        idle_.push_back(std::move(buffer));
    }

    // Adds an idle buffer of `bytes`, its pages touched, where the pool has room
    // for it: run on an idle thread before a large image's rows arrive, so that
    // the delivering thread meets ready memory.
    void Prepare(std::size_t bytes) {
        if (bytes == 0 || !Room(bytes)) return;
        Buffer buffer;
        try {
            buffer.resize(bytes);
        } catch (const std::bad_alloc&) {
            return;  // the rows take fresh memory as they come
        }
        std::memset(buffer.data(), 0, bytes);
        Give(std::move(buffer));
    }

    std::size_t idleBytes() const {
        const std::lock_guard lock(mutex_);
        return idleBytes_;
    }

private:
    bool Room(std::size_t bytes) const {
        const std::lock_guard lock(mutex_);
        return idleBytes_ + bytes <= keepBytes_;
    }

    std::size_t keepBytes_;
    mutable std::mutex mutex_;
    std::vector<Buffer> idle_;
    std::size_t idleBytes_ = 0;
};

// One pool for both kinds, shared by the writers of one export (or owned by a
// writer alone). A band holds its rows until compressed and its deflate data
// from then until written, so a band's rows, once given back, serve the next
// band's deflate data: two pools would each keep as many buffers as were ever
// busy of their kind at once, one keeps those busy at once of either.
struct BandBuffers {
    static constexpr std::size_t kDefaultKeepBytes = std::size_t{64} << 20;
    // The usual band, and what to keep for each band in flight: one band and
    // its context row, where rows are up to 128 KiB (a longer row's band takes
    // fresh memory).
    static constexpr std::size_t kBandBytes = std::size_t{2} << 20;
    static constexpr std::size_t kBandBytesKept = kBandBytes + (std::size_t{128} << 10);
    explicit BandBuffers(std::size_t keepBytes = kDefaultKeepBytes) : idle(keepBytes) {}
    BufferPool<UninitialisedBytes> idle;
};

}  // namespace psd30
