// The three interfaces the module implements.
#pragma once

#include <cstdint>

#include "host/KroInterfaces.h"

// Abstract tables through which a host drives the module. Each derives from IKroUnknown, so its
// own operations start at the fourth slot, and their declaration order is the binary contract:
// inserting or reordering one shifts every later call. The protected, non-virtual destructors add
// no slot and stop callers deleting through an interface pointer, which leaves Release as the way
// to give an object up.
class IKroRegister : public IKroUnknown {
public:
    virtual KroResult KRO_CALL Register(IKroRegistry* registry, void* context) = 0;

protected:
    ~IKroRegister() = default;
};

class IKroAgent : public IKroUnknown {
public:
    virtual KroResult KRO_CALL IgnoreValue(std::intptr_t value) = 0;

protected:
    ~IKroAgent() = default;
};

class IKroReader : public IKroUnknown {
public:
    virtual KroResult KRO_CALL CountUnderstoodReceptors(std::int32_t* count) = 0;
    virtual KroResult KRO_CALL GetUnderstoodReceptor(std::int32_t index, KroGuid* identifier) = 0;
    virtual KroResult KRO_CALL SetDataObject(IKroDataObject* dataObject) = 0;
    // Same signature as in IKroAgent, so a class deriving from both interfaces fills both slots
    // with one body.
    virtual KroResult KRO_CALL IgnoreValue(std::intptr_t value) = 0;
    virtual KroResult KRO_CALL GetOptions(IKroPropertyList** list) = 0;
    virtual KroResult KRO_CALL GetGuideOptions(IKroPropertyList** list) = 0;
    virtual KroResult KRO_CALL RefuseRequest(std::intptr_t value, void** out) = 0;
    virtual KroResult KRO_CALL ProbeFile(const void* item, std::intptr_t ignored) = 0;
    virtual KroResult KRO_CALL CountLayers(std::int32_t* count) = 0;
    virtual KroResult KRO_CALL GetLayerProperties(std::int32_t index, std::intptr_t ignored,
                                                  IKroPropertyList** list) = 0;
    virtual KroResult KRO_CALL SelectLayer(IKroPropertyList* selector) = 0;
    virtual KroResult KRO_CALL TransferPixels(IKroPixelReceptor* receptor, const KroGuid& receptorId) = 0;

protected:
    ~IKroReader() = default;
};
