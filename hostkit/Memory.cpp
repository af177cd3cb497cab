#include "hostkit/Memory.h"

#include <algorithm>

#include "host/KroIdentifiers.h"
#include "hostkit/RawBlocks.h"

namespace hostkit {

Memory::~Memory() {
    for (const auto& [block, size] : blocks_) FreeRawBlock(const_cast<void*>(block), size);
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
    void* block = AllocateRawBlock(size, fill_);
    if (!block) {
        ++failed_;
        return nullptr;
    }
    blocks_.emplace(block, size);
    liveBytes_ += size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
    return block;
}

void KRO_CALL Memory::Free(void* block) {
    if (!block) return;  // freeing null is harmless, as with the C library
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) {
        ++misuse_;
        return;
    }
    liveBytes_ -= found->second;
    FreeRawBlock(block, found->second);
    blocks_.erase(found);
}

std::optional<std::uint32_t> Memory::BlockSize(const void* block) const {
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return std::nullopt;
    return found->second;
}

}  // namespace hostkit
