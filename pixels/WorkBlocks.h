// Work memory of a decoder from the host's handle service, so that the host
// accounts for every block and may refuse any: plain blocks freed by pointer
// (what a C library's allocator hooks need) and one object placed in a block
// of its own.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "document/HostHandle.h"
#include "host/KroInterfaces.h"

// A block of `bytes` bytes, locked for its life, aligned as malloc aligns;
// null when the host refuses it (or there is no handle service).
void* AllocateWorkBlock(IKroHandles* handles, std::size_t bytes);
// Frees a block AllocateWorkBlock gave (null does nothing).
void FreeWorkBlock(IKroHandles* handles, void* block);

// One object of a type derived from Base, constructed in a host block and
// destroyed with it.
template <class Base>
class PlacedObject {
public:
    explicit PlacedObject(IKroHandles* handles) : block_(handles) {}
    ~PlacedObject() { Reset(); }
    PlacedObject(const PlacedObject&) = delete;
    PlacedObject& operator=(const PlacedObject&) = delete;

    // Replaces the object held; null (and nothing held) when the block is refused.
    template <class Derived, class... Args>
    Base* Make(Args&&... args) {
        static_assert(alignof(Derived) <= alignof(std::max_align_t));
        Reset();
        if (!block_.Allocate(sizeof(Derived))) return nullptr;
        object_ = new (block_.Data()) Derived(std::forward<Args>(args)...);
        return object_;
    }
    void Reset() {
        if (object_) object_->~Base();
        object_ = nullptr;
        block_.Free();
    }
    Base* get() const { return object_; }
    Base* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    HostHandle block_;
    Base* object_ = nullptr;
};
