// KroRef: one counted reference on a Kro interface, released when it goes out of
// scope, so that every early return of an operation gives back what it obtained.
#pragma once

#include <utility>

#include "host/KroIdentifiers.h"
#include "host/KroInterfaces.h"

template <class Interface>
class KroRef {
public:
    KroRef() = default;
    ~KroRef() { reset(); }
    KroRef(const KroRef&) = delete;
    KroRef& operator=(const KroRef&) = delete;
    KroRef(KroRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    KroRef& operator=(KroRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Takes over a reference the caller already holds.
    void adopt(Interface* object) {
        reset();
        object_ = object;
    }
    void reset() {
        if (Interface* object = std::exchange(object_, nullptr)) {
            object->Release();
        }
    }

private:
    Interface* object_ = nullptr;
};

// Asks the host for a new service object of CLSID_KroServices; on success
// service holds the one reference the host handed out.
template <class Interface>
KroResult CreateHostService(IKroHost* host, const KroGuid& iid, KroRef<Interface>& service) {
    void* object = nullptr;
    const KroResult result = host->CreateInstance(CLSID_KroServices, iid, &object);
    if (result == kKroOk) {
        service.adopt(static_cast<Interface*>(object));
    }
    return result;
}
