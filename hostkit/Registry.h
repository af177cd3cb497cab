// The host's registry (IKroRegistry). AddEntry's lists stay the registry's:
// the caller never releases them; the registry releases them when it dies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/PropertyList.h"

namespace hostkit {

struct RegistryEntry {
    void* context = nullptr;
    KroGuid classId{};
    KroGuid iid{};
    PropertyList* list = nullptr;  // owned by the registry
};

class Registry final : public Owned<IKroRegistry> {
public:
    explicit Registry(std::shared_ptr<Accounting> accounting = Accounting::Make());
    ~Registry();

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroResult KRO_CALL CountEntries(std::int32_t* count) override;
    KroResult KRO_CALL AddEntry(void* context, const KroGuid& classId, const KroGuid& iid,
                                IKroPropertyList** list) override;

    const std::vector<RegistryEntry>& Entries() const { return entries_; }
    // The entry for (classId, iid), or null.
    const RegistryEntry* Find(const KroGuid& classId, const KroGuid& iid) const;
    std::int64_t AddEntryCalls() const { return addEntryCalls_; }

    // Fault injection: the k-th AddEntry from now fails; lists' PutValue faults.
    void FailAddEntryAt(std::uint64_t k, KroResult code = kKroErr_OutOfMemory) {
        failAddIn_ = k;
        failAddCode_ = code;
    }
    PutValueFaults& ListFaults() { return *putFaults_; }

private:
    std::shared_ptr<Accounting> accounting_;
    std::shared_ptr<PutValueFaults> putFaults_ = std::make_shared<PutValueFaults>();
    std::vector<RegistryEntry> entries_;
    std::uint64_t failAddIn_ = 0;
    KroResult failAddCode_ = kKroErr_OutOfMemory;
    std::int64_t addEntryCalls_ = 0;
};

}  // namespace hostkit
