/*
 * Files property lists under a context and two identifiers. AddEntry creates a list, stores it and
 * hands it out without adding a reference, so the destructor's Release gives up the registry's
 * own. Find and CountEntries read the same vector.
 */
#include "hostkit/Registry.h"

#include "host/KroIdentifiers.h"

namespace hostkit {

Registry::Registry(std::shared_ptr<Accounting> accounting) : accounting_(std::move(accounting)) {
    accounting_->registries.Born();
}

Registry::~Registry() {
    for (RegistryEntry& entry : entries_) entry.list->Release();
    accounting_->registries.Died();
}

KroResult KRO_CALL Registry::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroRegistry) {
        AddRef();
        *out = static_cast<IKroRegistry*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

KroResult KRO_CALL Registry::CountEntries(std::int32_t* count) {
    if (!count) return kKroErr_BadArgument;
    *count = static_cast<std::int32_t>(entries_.size());
    return kKroOk;
}

KroResult KRO_CALL Registry::AddEntry(void* context, const KroGuid& classId, const KroGuid& iid,
                                      IKroPropertyList** list) {
    ++addEntryCalls_;
    if (!list) return kKroErr_BadArgument;
    *list = nullptr;
    // With failAddIn_ at 2, the first call leaves 1 and goes on, the second fails, and later ones
    // pass because zero means off.
    if (failAddIn_ != 0 && --failAddIn_ == 0) return failAddCode_;
    PropertyList* made = PropertyList::Create(accounting_, putFaults_);
    if (!made) return kKroErr_OutOfMemory;
    try {
        entries_.push_back(RegistryEntry{context, classId, iid, made});
    } catch (const std::bad_alloc&) {
        // push_back can throw while growing; no entry holds the list then, so it must be released
        // here.
        made->Release();
        return kKroErr_OutOfMemory;
    }
    *list = made;
    return kKroOk;
}

const RegistryEntry* Registry::Find(const KroGuid& classId, const KroGuid& iid) const {
    for (const RegistryEntry& entry : entries_) {
        // AddEntry accepts duplicates, and the earliest match wins.
        if (entry.classId == classId && entry.iid == iid) return &entry;
    }
    return nullptr;
}

}  // namespace hostkit
