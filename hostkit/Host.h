// The host's services (IKroHost). CreateInstance makes CLSID_KroServices
// objects for IID_IKroStreamSource, IID_IKroFormatRegistry and
// IID_IKroPropertyListFactory; QueryInterface answers IID_IKroHandles with the
// handle service (AddRef'd), and IID_IKroMemory with the memory service.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/KroInterfaces.h"
#include "hostkit/Accounting.h"
#include "hostkit/Counted.h"
#include "hostkit/PropertyListFactory.h"
#include "hostkit/StreamSource.h"

namespace hostkit {

class Memory;
class Handles;

// Borrows the memory and handle services and shares ownership of the accounting and settings. The
// two services must outlive the host, since it holds plain references to them.
class Host final : public Owned<IKroHost> {
public:
    Host(Memory& memory, Handles& handles, std::shared_ptr<Accounting> accounting);

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroResult KRO_CALL CreateInstance(const KroGuid& classId, const KroGuid& iid, void** out) override;

    // Fault injection: refuse an interface in CreateInstance or QueryInterface.
    void RefuseInstance(const KroGuid& iid, KroResult code = kKroErr_NoInterface);
    // The code is returned as given while *out stays null, so pass a failure code.
    void RefuseQuery(const KroGuid& iid, KroResult code = kKroErr_NoInterface);
    // Empties both lists but leaves the call counters running.
    void ClearRefusals();

    // Counts attempts, including those that fail on a null out, an unknown class or a refusal.
    std::int64_t CreateInstanceCalls() const { return createCalls_; }
    std::int64_t QueryInterfaceCalls() const { return queryCalls_; }

    // Gives access to the one settings object that CreateInstance passes to each stream source it
    // makes. Set it before that call.
    StreamSettings& Streams() { return *streamSettings_; }
    PropertyListSettings& Lists() { return *listSettings_; }
    Memory& memory() { return memory_; }
    Handles& handles() { return handles_; }
    const std::shared_ptr<Accounting>& accounting() const { return accounting_; }

private:
    struct Refusal {
        KroGuid iid;
        KroResult code;
    };
    // Returns null when the iid is not refused.
    static const Refusal* Find(const std::vector<Refusal>& refusals, const KroGuid& iid);

    Memory& memory_;
    Handles& handles_;
    std::shared_ptr<Accounting> accounting_;
    // Created with the host and not replaced afterwards, so Streams() can dereference it without a
    // check.
    std::shared_ptr<StreamSettings> streamSettings_ = std::make_shared<StreamSettings>();
    std::shared_ptr<PropertyListSettings> listSettings_ = std::make_shared<PropertyListSettings>();
    std::vector<Refusal> refusedInstances_;
    std::vector<Refusal> refusedQueries_;
    std::int64_t createCalls_ = 0;
    std::int64_t queryCalls_ = 0;
};

}  // namespace hostkit
