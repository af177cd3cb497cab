// The property-list factory (IKroPropertyListFactory) the host makes on request.
#pragma once

#include <memory>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/PropertyList.h"

namespace hostkit {

// Settings every factory of one host shares: faults for the lists it makes and
// for CreateList itself.
struct PropertyListSettings {
    std::shared_ptr<PutValueFaults> putFaults = std::make_shared<PutValueFaults>();
    std::uint64_t failCreateListIn = 0;  // the k-th CreateList from now fails; 0: none
    KroResult createListCode = kKroErr_OutOfMemory;
    std::int64_t createListCalls = 0;
};

class PropertyListFactory final : public SelfDeleting<IKroPropertyListFactory> {
public:
    // A new factory with one reference, the caller's.
    static PropertyListFactory* Create(std::shared_ptr<Accounting> accounting,
                                       std::shared_ptr<PropertyListSettings> settings);

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroResult KRO_CALL CreateList(IKroPropertyList** list) override;

private:
    PropertyListFactory(std::shared_ptr<Accounting> accounting, std::shared_ptr<PropertyListSettings> settings);
    ~PropertyListFactory() override;

    std::shared_ptr<PropertyListSettings> settings_;
};

}  // namespace hostkit
