// The buffers a PNG band passes through (its unfiltered rows, its deflate
// data), kept for reuse across bands and images. A fresh large buffer costs a
// page fault and the system's zeroing per page, on the thread that first
// writes it: for the rows, the delivering thread. A few idle buffers, up to a
// fixed number of bytes between them, are kept; the rest are freed as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <vector>

namespace psd30 {

// An allocator whose resize leaves new bytes unwritten: rows are written over
// in full, so zeroing them first would only cost time.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using RowBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;
using DeflateBytes = std::vector<std::uint8_t>;

// Idle buffers of one kind, at most `keepBytes` of capacity between them.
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

// Both kinds, shared by the writers of one export (or owned by a writer alone).
struct BandBuffers {
    static constexpr std::size_t kDefaultKeepBytes = std::size_t{64} << 20;
    // The usual band, and what to keep for each band in flight: one band and
    // its context row, where rows are up to 128 KiB (a longer row's band takes
    // fresh memory).
    static constexpr std::size_t kBandBytes = std::size_t{2} << 20;
    static constexpr std::size_t kBandBytesKept = kBandBytes + (std::size_t{128} << 10);
    explicit BandBuffers(std::size_t keepBytes = kDefaultKeepBytes) : rows(keepBytes), deflated(keepBytes) {}
    BufferPool<RowBytes> rows;
    BufferPool<DeflateBytes> deflated;
};

}  // namespace psd30
