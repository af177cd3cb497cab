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
    if (handle && live_.count(handle) != 0) return true;
    ++misuse_;
    return false;
}

bool Handles::Grant(std::uint32_t size) {
    ++requests_;
    lastSize_ = size;
    if (size == 0) ++zeroSize_;
    if (faults_.ShouldFail(size)) {
        ++failed_;
        return false;
    }
    return true;
}

KroHandle KRO_CALL Handles::AllocateHandle(std::uint32_t size) {
    if (!Grant(size)) return nullptr;
    const RawBlock block = pool_.Allocate(size, fill_);
    if (!block.data) {
        ++failed_;
        return nullptr;
    }
    auto* handle = new (std::nothrow) KroHandleBlock{block, size, 0};
    if (!handle) {
        pool_.Free(block);
        ++failed_;
        return nullptr;
    }
    try {
        live_.insert(handle);
    } catch (const std::bad_alloc&) {
        pool_.Free(block);
        delete handle;
        ++failed_;
        return nullptr;
    }
    liveBytes_ += size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
    return handle;
}

KroResult KRO_CALL Handles::ResizeHandle(KroHandle handle, std::uint32_t size) {
    if (!Known(handle)) return kKroErr_BadArgument;
    if (handle->locks > 0) return kKroErr_InUse;  // a locked block may not move
    if (!Grant(size)) return kKroErr_OutOfMemory;
    const RawBlock block = pool_.Allocate(size, fill_);
    if (!block.data) {
        ++failed_;
        return kKroErr_OutOfMemory;
    }
    std::memcpy(block.data, handle->block.data, std::min(size, handle->size));
    pool_.Free(handle->block);
    liveBytes_ = liveBytes_ - handle->size + size;
    peakBytes_ = std::max(peakBytes_, liveBytes_);
    handle->block = block;
    handle->size = size;
    return kKroOk;
}

void KRO_CALL Handles::DisposeHandle(KroHandle handle) {
    if (!Known(handle)) return;
    if (handle->locks > 0) ++freedLocked_;
    liveBytes_ -= handle->size;
    pool_.Free(handle->block);
    live_.erase(handle);
    delete handle;
}

std::uint32_t KRO_CALL Handles::GetHandleSize(KroHandle handle) {
    return Known(handle) ? handle->size : 0;
}

void* KRO_CALL Handles::LockHandle(KroHandle handle) {
    if (!Known(handle)) return nullptr;
    ++handle->locks;
    return handle->block.data;
}

void KRO_CALL Handles::UnlockHandle(KroHandle handle) {
    if (!Known(handle)) return;
    if (handle->locks == 0) {
        ++misuse_;
        return;
    }
    --handle->locks;
}

std::int64_t Handles::LockedHandles() const {
    return std::count_if(live_.begin(), live_.end(), [](KroHandle handle) { return handle->locks > 0; });
}

}  // namespace hostkit
