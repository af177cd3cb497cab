/*
 * Serves fixed memory blocks and keeps a table of the live ones, keyed by address. Allocate passes
 * the ledger's admission, takes a block from the pool and records it. Free acts only on addresses
 * found in that table, so an unknown pointer does not reach the pool.
 */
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
    if (!Admit(size)) return nullptr;
    const RawBlock block = pool_.Allocate(size, Fill());
    if (!block.data) {
        Refused();
        return nullptr;
    }
    // Recording the block can itself run out of memory. The block then goes back to the pool,
    // since Free and the destructor could not find it.
    try {
        blocks_.emplace(block.data, Block{size, block.capacity});
    } catch (const std::bad_alloc&) {
        pool_.Free(block);
        Refused();
        return nullptr;
    }
    Granted(size);
    return block.data;
}

void KRO_CALL Memory::Free(void* block) {
    if (!block) return;  // freeing null is harmless, as with the C library
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) {
        Misused();
        return;
    }
    // The ledger gets the requested size and the pool the capacity; both are read before erase
    // invalidates the iterator.
    Returned(found->second.size);
    pool_.Free({block, found->second.capacity});
    blocks_.erase(found);
}

std::optional<std::uint32_t> Memory::BlockSize(const void* block) const {
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return std::nullopt;
    return found->second.size;
}

}  // namespace hostkit
