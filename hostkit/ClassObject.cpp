/*
 * Ties a module's class to the host services it may ask for. The module's constructor runs as the
 * last step of construction and its destructor first in destruction, so both see complete members.
 * Interface queries are answered here for the two host interfaces and passed to the module
 * otherwise.
 */
#include "hostkit/ClassObject.h"

#include "host/KroIdentifiers.h"
#include "hostkit/Host.h"
#include "hostkit/Memory.h"
#include "hostkit/Module.h"

namespace hostkit {

ClassObject::ClassObject(Host& host, Memory& memory, const ClassFormRecord& form, const Module* module,
                         KroGuid classId)
    : host_(host),
      memory_(memory),
      module_(module),
      classId_(classId),
      destructor_(form.destructor),
      instance_(form.instanceSize) {
    // A failing result does not undo the construction; it is kept for ConstructorResult().
    if (form.constructor) constructorResult_ = form.constructor(this);
}

ClassObject::~ClassObject() {
    if (destructor_) destructor_(this);
}

KroResult KRO_CALL ClassObject::QueryInterface(const KroGuid& iid, void** out) {
    ++queryCalls_;
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroClassObject) {
        AddRef();
        *out = static_cast<IKroClassObject*>(this);
        return kKroOk;
    }
    *out = nullptr;
    if (!module_) return kKroErr_NoInterface;
    // The null identifier stands for "no class given" and reaches the module as a null pointer.
    const bool nullClass = classId_ == kKroNullGuid;
    return module_->CreateInterface(this, iid, out, nullClass ? nullptr : &classId_);
}

IKroHost* KRO_CALL ClassObject::GetHost() {
    ++getHostCalls_;
    return &host_;
}

IKroMemory* KRO_CALL ClassObject::GetMemory() {
    ++getMemoryCalls_;
    return &memory_;
}

}  // namespace hostkit
