// Service objects the plug-in asks its host for.
#pragma once

#include "host/KroIdentifiers.h"
#include "host/KroInterfaces.h"
#include "host/KroPtr.h"

// Asks the host for a new service object of CLSID_KroServices; on success
// service holds the one reference the host handed out.
template <class Interface>
KroResult CreateHostService(IKroHost* host, const KroGuid& iid, KroPtr<Interface>& service) {
    void* object = nullptr;
    const KroResult result = host->CreateInstance(CLSID_KroServices, iid, &object);
    if (result == kKroOk) {
        service = KroPtr<Interface>::Adopt(static_cast<Interface*>(object));
    }
    return result;
}
