// Raw storage behind the memory and handle services. Small blocks come from the
// C++ heap; large ones are mapped from the system, so that their pages cost
// nothing until first touched (a huge request never written costs nothing) and,
// where the system allows, are backed by transparent huge pages for a cheap
// first touch. A fresh block of tens of megabytes is made ready by a few
// threads of the pool's, front to back, while its owner starts writing it. The
// pool keeps the last large block given back and hands it out again for a
// request of about its size, as a heap would: repeated transfers of one image
// then touch no fresh pages at all. Sanitizer builds use the heap throughout
// so that overruns are caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace hostkit {

inline constexpr std::size_t kMappedBlockThreshold = std::size_t{1} << 20;

struct RawBlock {
    void* data = nullptr;
    std::size_t capacity = 0;  // what was reserved: at least the size asked for
};

class RawBlockPool {
public:
    RawBlockPool();
    RawBlockPool(const RawBlockPool&) = delete;
    RawBlockPool& operator=(const RawBlockPool&) = delete;
    ~RawBlockPool();

    // A block of at least size bytes, or one with null data when the system has
    // none. fill, when given, is written over the first size bytes (tests use it
    // to catch reads of bytes nobody wrote).
    RawBlock Allocate(std::size_t size, std::optional<std::uint8_t> fill);
    void Free(RawBlock block);
    // Gives the kept large block back to the system (a host that runs several
    // pools at once keeps memory for one image in each otherwise).
    void ReleaseSpare();

private:
    void StartPopulating(const RawBlock& block);

    struct Populations;  // the blocks being made ready, and their threads

    RawBlock cached_;
    std::unique_ptr<Populations> populations_;
};

}  // namespace hostkit
