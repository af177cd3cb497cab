// Byte vectors whose growth leaves the new bytes unwritten. A band's deflate
// data is given room for its worst case and then cut to what was written: with
// no zeroing, the pages past the written bytes are never touched, so the
// system never makes them resident. Rows, written over in full, skip a zeroing
// pass the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace psd30 {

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

using UninitialisedBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Resizes bytes to size. An empty vector short of room gets exactly size, not
// the vector's doubling of a smaller buffer: a band's buffer holds one band.
inline void ResizeUnwritten(UninitialisedBytes& bytes, std::size_t size) {
    if (bytes.empty() && size > bytes.capacity()) bytes.reserve(size);
    bytes.resize(size);
}

}  // namespace psd30
