// KroPtr: an owning holder of one counted reference on a Kro interface, for
// our side of the interfaces (the plug-in and hostkit alike): released when it
// goes out of scope, so that every early return gives back what it obtained.
#pragma once

#include <utility>

template <class T>
class KroPtr {
public:
    KroPtr() = default;
    // Takes over a reference the caller already holds (no AddRef).
    static KroPtr Adopt(T* object) {
        KroPtr holder;
        holder.object_ = object;
        return holder;
    }
    // Takes a new reference of its own.
    static KroPtr Share(T* object) {
        if (object) object->AddRef();
        return Adopt(object);
    }

    KroPtr(const KroPtr& other) : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    KroPtr(KroPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    KroPtr& operator=(KroPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~KroPtr() { Reset(); }

    void Reset() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }
    // Gives the held reference to the caller.
    T* Detach() { return std::exchange(object_, nullptr); }

    // Releases what is held and returns the place an operation writes a new reference to.
    T** Out() {
        Reset();
        return &object_;
    }
    // The same place typed for operations that yield void** (QueryInterface, CreateInstance).
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};
