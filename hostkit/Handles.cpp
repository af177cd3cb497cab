/*
 * Hands out memory blocks through handles, so that a block can move while its handle stays the
 * same. The set of live handles decides which calls are accepted: each operation on a handle looks
 * it up there before reading its record. Locking pins a block's address and blocks resizing until
 * the locks are undone. Blocks come from the pool, and the counters follow each grant and return.
 */
#include "hostkit/Handles.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/KroIdentifiers.h"

// The handle record the host hands out; the module only passes it back.
struct KroHandleBlock {
    hostkit::RawBlock block;
    std::uint32_t size = 0;
    std::int32_t locks = 0;
};

namespace hostkit {

Handles::~Handles() {
    // Handles never disposed are freed here, each block before the record that describes it.
    for (KroHandle handle : live_) {
        pool_.Free(handle->block);
        delete handle;
    }
}

KroResult KRO_CALL Handles::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroHandles) {
        AddRef();
        *out = static_cast<IKroHandles*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

bool Handles::Known(KroHandle handle) {
    // Only the pointer's value is looked up, so a disposed handle is refused without touching its
    // freed record. Null counts as misuse too.
    if (handle && live_.count(handle) != 0) return true;
    Misused();
    return false;
}

KroHandle KRO_CALL Handles::AllocateHandle(std::uint32_t size) {
    if (!Admit(size)) return nullptr;
    const RawBlock block = pool_.Allocate(size, Fill());
    if (!block.data) {
        Refused();
        return nullptr;
    }
    auto* handle = new (std::nothrow) KroHandleBlock{block, size, 0};
    if (!handle) {
        pool_.Free(block);
        Refused();
        return nullptr;
    }
    // Inserting may throw, and no exception may leave this call: block and record are given back
    // and the caller gets null.
    try {
        live_.insert(handle);
    } catch (const std::bad_alloc&) {
        pool_.Free(block);
        delete handle;
        Refused();
        return nullptr;
    }
    Granted(size);
    return handle;
}

KroResult KRO_CALL Handles::ResizeHandle(KroHandle handle, std::uint32_t size) {
    if (!Known(handle)) return kKroErr_BadArgument;
    if (handle->locks > 0) return kKroErr_InUse;  // a locked block may not move
    if (!Admit(size)) return kKroErr_OutOfMemory;
    // The new block is obtained before the old one is touched, so a failed resize leaves the
    // handle and its contents as they were.
    const RawBlock block = pool_.Allocate(size, Fill());
    if (!block.data) {
        Refused();
        return kKroErr_OutOfMemory;
    }
    // Growing from 8 to 12 bytes copies 8, and so does shrinking from 12 to 8.
    std::memcpy(block.data, handle->block.data, std::min(size, handle->size));
    pool_.Free(handle->block);
    Returned(handle->size);
    Granted(size);
    handle->block = block;
    handle->size = size;
    return kKroOk;
}

void KRO_CALL Handles::DisposeHandle(KroHandle handle) {
    if (!Known(handle)) return;
    // A locked handle is still disposed of, and pointers from LockHandle end with it.
    if (handle->locks > 0) ++freedLocked_;
    Returned(handle->size);
    pool_.Free(handle->block);
    live_.erase(handle);
    delete handle;
}

std::uint32_t KRO_CALL Handles::GetHandleSize(KroHandle handle) {
    return Known(handle) ? handle->size : 0;
}

void* KRO_CALL Handles::LockHandle(KroHandle handle) {
    if (!Known(handle)) return nullptr;
    // Locks nest: two locks need two unlocks before a resize is accepted.
    ++handle->locks;
    return handle->block.data;
}

void KRO_CALL Handles::UnlockHandle(KroHandle handle) {
    if (!Known(handle)) return;
    if (handle->locks == 0) {
        Misused();
        return;
    }
    --handle->locks;
}

std::int64_t Handles::LockedHandles() const {
    // Counts handles, not locks: one locked three times counts once.
    return std::count_if(live_.begin(), live_.end(), [](KroHandle handle) { return handle->locks > 0; });
}

}  // namespace hostkit
