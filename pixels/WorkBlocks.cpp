/*
 * Gives callers plain pointers into host handles by storing each handle just ahead of the caller's
 * bytes, so freeing needs only the pointer and the handle service.
 */
#include "pixels/WorkBlocks.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Each block begins with the handle it lives in, padded so that what follows
// keeps the block's own alignment.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t) > sizeof(KroHandle) ? alignof(std::max_align_t)
                                                                                   : sizeof(KroHandle);

}  // namespace

void* AllocateWorkBlock(IKroHandles* handles, std::size_t bytes) {
    // Taking the header off the limit, not adding it to bytes, keeps a huge request from wrapping;
    // a 16-byte header leaves 2147483631 at most.
    if (!handles || bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - kHeaderBytes)
        return nullptr;
    const KroHandle handle = handles->AllocateHandle(static_cast<std::uint32_t>(bytes + kHeaderBytes));
    if (!handle) return nullptr;
    auto* base = static_cast<std::uint8_t*>(handles->LockHandle(handle));
    if (!base) {
        // The caller gets only null, so the handle must be released here.
        handles->DisposeHandle(handle);
        return nullptr;
    }
    std::memcpy(base, &handle, sizeof handle);
    return base + kHeaderBytes;
}

void FreeWorkBlock(IKroHandles* handles, void* block) {
    if (!block || !handles) return;
    KroHandle handle = nullptr;
    // Steps back the fixed header, so block must be the exact pointer handed out.
    std::memcpy(&handle, static_cast<std::uint8_t*>(block) - kHeaderBytes, sizeof handle);
    handles->DisposeHandle(handle);
}
