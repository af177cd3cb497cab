// A work block from the host's handle service, locked for its whole life and
// freed when it goes out of scope.
#pragma once

#include <cstdint>
#include <limits>

#include "host/KroInterfaces.h"

class HostBlock {
public:
    explicit HostBlock(IKroHandles* handles) : handles_(handles) {}
    ~HostBlock() { Free(); }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;

    // Replaces the block held by a new one of `size` bytes (at least 1). False
    // when the size does not fit a signed 32-bit value or the host refuses.
    bool Allocate(std::uint64_t size) {
        Free();
        if (!handles_ || size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
        handle_ = handles_->AllocateHandle(static_cast<std::uint32_t>(size ? size : 1));
        if (!handle_) return false;
        data_ = static_cast<std::uint8_t*>(handles_->LockHandle(handle_));
        if (!data_) Free();
        return data_ != nullptr;
    }

    // The host may free a locked handle, so no unlock comes first.
    void Free() {
        if (handle_) handles_->DisposeHandle(handle_);
        handle_ = nullptr;
        data_ = nullptr;
    }

    std::uint8_t* Data() const { return data_; }

private:
    IKroHandles* handles_;
    KroHandle handle_ = nullptr;
    std::uint8_t* data_ = nullptr;
};
