#include "hostkit/Memory.h"

#include <algorithm>
#include <new>

#include "host/KroIdentifiers.h"

namespace hostkit {

Memory::~Memory() {
    for (const auto& [address, block] : blocks_) pool_.Free({const_cast<void*>(address), block.capacity});
}

KroResult KRO_CALL Memory::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroMemory) {
        AddRef();
        *out = static_cast<IKroMemory*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

void* KRO_CALL Memory::Allocate(std::uint32_t size) {
    ++requests_;
    lastSize_ = size;
    if (size == 0) ++zeroSize_;
    if (faults_.ShouldFail(size)) {
        ++failed_;
        return nullptr;
    }
    const RawBlock block = pool_.Allocate(size, fill_);
    if (!block.data) {
        ++failed_;
        return nullptr;
    }
    try {
        blocks_.emplace(block.data, Block{size, block.capacity});
    } catch (const std::bad_alloc&) {
        pool_.Free(block);
        ++failed_;
        return nullptr;
    }
    liveBytes_ += size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
    return block.data;
}

void KRO_CALL Memory::Free(void* block) {
    if (!block) return;  // freeing null is harmless, as with the C library
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) {
        ++misuse_;
        return;
    }
    liveBytes_ -= found->second.size;
    pool_.Free({block, found->second.capacity});
    blocks_.erase(found);
}

std::optional<std::uint32_t> Memory::BlockSize(const void* block) const {
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return std::nullopt;
    return found->second.size;
}

}  // namespace hostkit
