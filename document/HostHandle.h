// HostHandle: one block of the host's handle service, freed when it goes out
// of scope (also while locked: the handle service allows that). Work blocks
// stay locked for their whole life; a pixel buffer is unlocked between its
// filling and its delivery.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#include "host/KroInterfaces.h"

class HostHandle {
public:
    explicit HostHandle(IKroHandles* handles) : handles_(handles) {}
    ~HostHandle() { Free(); }
    HostHandle(HostHandle&& other) noexcept
        : handles_(other.handles_), handle_(std::exchange(other.handle_, nullptr)),
          data_(std::exchange(other.data_, nullptr)) {}
    HostHandle& operator=(HostHandle&& other) noexcept {
        if (this != &other) {
            Free();
            handles_ = other.handles_;
            handle_ = std::exchange(other.handle_, nullptr);
            data_ = std::exchange(other.data_, nullptr);
        }
        return *this;
    }
    HostHandle(const HostHandle&) = delete;
    HostHandle& operator=(const HostHandle&) = delete;

    // Replaces the block held by a new, locked one of `size` bytes (at least 1).
    // False, with nothing held, when the size does not fit a signed 32-bit
    // value or the host refuses the block or its lock.
    bool Allocate(std::uint64_t size) {
        Free();
        if (!handles_ || size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
        handle_ = handles_->AllocateHandle(static_cast<std::uint32_t>(size ? size : 1));
        if (!handle_) return false;
        data_ = static_cast<std::uint8_t*>(handles_->LockHandle(handle_));
        if (!data_) Free();
        return data_ != nullptr;
    }

    // Locks the block held again; null when there is none or the host refuses.
    std::uint8_t* Lock() {
        if (handle_ && !data_) data_ = static_cast<std::uint8_t*>(handles_->LockHandle(handle_));
        return data_;
    }
    void Unlock() {
        if (handle_ && data_) handles_->UnlockHandle(handle_);
        data_ = nullptr;
    }

    // The host may free a locked handle, so no unlock comes first.
    void Free() {
        if (handle_) handles_->DisposeHandle(handle_);
        handle_ = nullptr;
        data_ = nullptr;
    }

    // Gives the block held to the caller, who frees it from then on.
    KroHandle Detach() {
        data_ = nullptr;
        return std::exchange(handle_, nullptr);
    }

    KroHandle Get() const { return handle_; }
    std::uint8_t* Data() const { return data_; }

private:
    IKroHandles* handles_;
    KroHandle handle_ = nullptr;
    std::uint8_t* data_ = nullptr;
};
