/*
 * Hands out the host's services by interface identifier and can be told to refuse chosen ones.
 * QueryInterface adds a reference to an object that already exists, while CreateInstance passes on
 * what a Create function returns. Both count the call, reject a null out, clear *out and consult
 * their own refusal list before matching the interface, so a refused caller gets the injected code
 * and a null pointer.
 */
#include "hostkit/Host.h"

#include "host/KroIdentifiers.h"
#include "hostkit/FormatRegistry.h"
#include "hostkit/Handles.h"
#include "hostkit/Memory.h"

namespace hostkit {

Host::Host(Memory& memory, Handles& handles, std::shared_ptr<Accounting> accounting)
    : memory_(memory), handles_(handles), accounting_(std::move(accounting)) {}

// The first match wins: refusing one iid with code A and then with code B yields A until
// ClearRefusals. The result points into the vector, so use it before the list changes.
const Host::Refusal* Host::Find(const std::vector<Refusal>& refusals, const KroGuid& iid) {
    for (const Refusal& refusal : refusals) {
        if (refusal.iid == iid) return &refusal;
    }
    return nullptr;
}

void Host::RefuseInstance(const KroGuid& iid, KroResult code) { refusedInstances_.push_back({iid, code}); }
void Host::RefuseQuery(const KroGuid& iid, KroResult code) { refusedQueries_.push_back({iid, code}); }

void Host::ClearRefusals() {
    refusedInstances_.clear();
    refusedQueries_.clear();
}

KroResult KRO_CALL Host::QueryInterface(const KroGuid& iid, void** out) {
    ++queryCalls_;
    if (!out) return kKroErr_BadArgument;
    *out = nullptr;
    // Checked before any match, so even IID_IKroUnknown can be refused.
    if (const Refusal* refusal = Find(refusedQueries_, iid)) return refusal->code;
    if (iid == IID_IKroUnknown || iid == IID_IKroHost) {
        AddRef();
        *out = static_cast<IKroHost*>(this);
        return kKroOk;
    }
    if (iid == IID_IKroHandles) {
        // The reference is added to the handle service, not to the host, because that is the
        // object the caller will release.
        handles_.AddRef();
        *out = static_cast<IKroHandles*>(&handles_);
        return kKroOk;
    }
    if (iid == IID_IKroMemory) {
        memory_.AddRef();
        *out = static_cast<IKroMemory*>(&memory_);
        return kKroOk;
    }
    return kKroErr_NoInterface;
}

KroResult KRO_CALL Host::CreateInstance(const KroGuid& classId, const KroGuid& iid, void** out) {
    ++createCalls_;
    if (!out) return kKroErr_BadArgument;
    *out = nullptr;
    // An unknown class wins over a refusal registered for the same iid.
    if (!(classId == CLSID_KroServices)) return kKroErr_NoClass;
    if (const Refusal* refusal = Find(refusedInstances_, iid)) return refusal->code;
    if (iid == IID_IKroStreamSource) {
        *out = static_cast<IKroStreamSource*>(StreamSource::Create(accounting_, streamSettings_));
    } else if (iid == IID_IKroFormatRegistry) {
        *out = static_cast<IKroFormatRegistry*>(FormatRegistry::Create(accounting_));
    } else if (iid == IID_IKroPropertyListFactory) {
        *out = static_cast<IKroPropertyListFactory*>(PropertyListFactory::Create(accounting_, listSettings_));
    } else {
        return kKroErr_NoInterface;
    }
    // Casting a null pointer leaves it null, so a Create that returned nothing is reported here as
    // out of memory.
    return *out ? kKroOk : kKroErr_OutOfMemory;
}

}  // namespace hostkit
