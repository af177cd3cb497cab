/*
 * Routes both calls through the host's class object.
 */
#include "objects/AgentObject.h"

KroResult AgentQueryInterface(IKroClassObject* classObject, const KroGuid& iid, void** out) noexcept {
    return classObject->QueryInterface(iid, out);
}

KroCount AgentAddRef(IKroClassObject* classObject, KroCount& referenceCount) noexcept {
    // Balanced by the classObject->Release() in each CPS30AgentObject::Release.
    classObject->AddRef();
    return ++referenceCount;
}
