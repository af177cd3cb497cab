#include "hostkit/RawBlocks.h"

#include "hostkit/PagePopulation.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <cstring>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define HOSTKIT_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTKIT_HEAP_ONLY 1
#endif
#endif
#if defined(_WIN32)
#define HOSTKIT_HEAP_ONLY 1
#endif

namespace hostkit {
namespace {

#if !defined(HOSTKIT_HEAP_ONLY)
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

bool UsesMapping(std::size_t size) { return size >= kMappedBlockThreshold; }

// A mapped block starts this far into its first page. Some processors' string
// moves run several times slower when the destination lies 1 to 31 bytes
// past the source modulo the page size. A block starting on a page boundary
// meets that when its rows are copied into memory from the C heap (16 bytes
// into a page) or written to a file after a short header (a PAM header of 65
// bytes); 256 bytes in, page-aligned, heap and such file destinations are all
// clear of it, and vector alignment is kept.
constexpr std::size_t kLeadBytes = 256;

RawBlock AfterLead(void* mapping, std::size_t length) {
    return {static_cast<std::uint8_t*>(mapping) + kLeadBytes, length - kLeadBytes};
}

// Maps fresh zero pages; blocks of at least a huge page are aligned to one and
// marked for huge pages, which makes their first touch far cheaper.
RawBlock MapBlock(std::size_t size) {
    const std::size_t length = RoundUp(size + kLeadBytes, PageSize());
    if (length < kHugePage) {
        void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? RawBlock{} : AfterLead(block, length);
    }
    const std::size_t reserve = length + kHugePage;
    void* area = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return {};
    auto* start = static_cast<std::uint8_t*>(area);
    auto* aligned = reinterpret_cast<std::uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
    const std::size_t head = static_cast<std::size_t>(aligned - start);
    if (head != 0) munmap(start, head);
    const std::size_t tail = reserve - head - length;
    if (tail != 0) munmap(aligned + length, tail);
#if defined(MADV_HUGEPAGE)
    madvise(aligned, length, MADV_HUGEPAGE);
#endif
    return AfterLead(aligned, length);
}

// A cached block serves a request that needs most of it.
bool Serves(const RawBlock& cached, std::size_t size) {
    return cached.data && cached.capacity >= size && cached.capacity / 2 <= size;
}
#endif

void Release(RawBlock block) {
    if (!block.data) return;
#if !defined(HOSTKIT_HEAP_ONLY)
    if (UsesMapping(block.capacity)) {
        munmap(static_cast<std::uint8_t*>(block.data) - kLeadBytes, block.capacity + kLeadBytes);
        return;
    }
#endif
    std::free(block.data);
}

// Fresh blocks from tens of megabytes up are made ready on a few threads while
// their owner writes them (their first touch, page by page on the one thread
// that writes them, is most of a large image's decoding time on some
// machines). Larger ones are left alone: a request that large may be a damaged
// file's claim that is never written, and populating it would take all its
// memory.
constexpr std::size_t kPopulateCeiling = std::size_t{512} << 20;
constexpr std::size_t kPopulateThreads = 4;
[[maybe_unused]] bool Populates(std::size_t size) { return size >= kPopulateThreshold && size <= kPopulateCeiling; }

}  // namespace

struct RawBlockPool::Populations {
    std::vector<std::pair<const void*, std::unique_ptr<PagePopulator>>> running;

    void Start(const RawBlock& block) {
        auto populator = std::make_unique<PagePopulator>(block.data, block.capacity, PageUse::Write, kPopulateThreads);
        populator->Want(0, block.capacity);
        running.emplace_back(block.data, std::move(populator));
    }
    // A block given back is no longer written by its populator once this returns.
    void Stop(const void* data) {
        const auto found = std::find_if(running.begin(), running.end(), [&](const auto& entry) { return entry.first == data; });
        if (found != running.end()) running.erase(found);
    }
};

RawBlockPool::RawBlockPool() : populations_(std::make_unique<Populations>()) {}

RawBlockPool::~RawBlockPool() {
    populations_.reset();
    Release(cached_);
}

RawBlock RawBlockPool::Allocate(std::size_t size, std::optional<std::uint8_t> fill) {
    RawBlock block;
#if !defined(HOSTKIT_HEAP_ONLY)
    if (UsesMapping(size)) {
        if (Serves(cached_, size)) {
            block = std::exchange(cached_, RawBlock{});
        } else {
            block = MapBlock(size);
            if (block.data && Populates(size)) StartPopulating(block);
        }
    } else
#endif
    {
        const std::size_t capacity = size == 0 ? 1 : size;
        block = {std::malloc(capacity), capacity};
        if (!block.data) block = {};
    }
    if (block.data && fill) std::memset(block.data, *fill, size);
    return block;
}

void RawBlockPool::StartPopulating(const RawBlock& block) {
    try {
        populations_->Start(block);
    } catch (const std::exception&) {
        // Without a populator the pages fault in as they are written.
    }
}

void RawBlockPool::Free(RawBlock block) {
    if (!block.data) return;
#if !defined(HOSTKIT_HEAP_ONLY)
    if (UsesMapping(block.capacity)) {
        populations_->Stop(block.data);
        Release(std::exchange(cached_, block));
        return;
    }
#endif
    Release(block);
}

void RawBlockPool::ReleaseSpare() { Release(std::exchange(cached_, RawBlock{})); }

}  // namespace hostkit
