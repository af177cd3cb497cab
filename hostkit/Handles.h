// The relocatable-memory service (IKroHandles), with accounting, fault
// injection and misuse detection.
//
// Locking nests: each LockHandle adds one lock, each UnlockHandle takes one
// away, and a handle is locked while its count is above 0. Unlocking a handle
// that is not locked is misuse. DisposeHandle of a locked handle is allowed.
// Every call with an unknown (or already freed) handle is counted as misuse and
// otherwise ignored; nothing here crashes on a bad handle.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/RawBlocks.h"
#include "hostkit/RequestLedger.h"

namespace hostkit {

class Handles final : public Owned<IKroHandles>, public RequestLedger {
public:
    Handles() = default;
    ~Handles();  // frees handles still live

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroHandle KRO_CALL AllocateHandle(std::uint32_t size) override;
    KroResult KRO_CALL ResizeHandle(KroHandle handle, std::uint32_t size) override;
    void KRO_CALL DisposeHandle(KroHandle handle) override;
    std::uint32_t KRO_CALL GetHandleSize(KroHandle handle) override;
    void* KRO_CALL LockHandle(KroHandle handle) override;
    void KRO_CALL UnlockHandle(KroHandle handle) override;

    // Accounting.
    std::int64_t LiveHandles() const { return static_cast<std::int64_t>(live_.size()); }
    std::int64_t LockedHandles() const;
    std::int64_t FreedWhileLocked() const { return freedLocked_; }
    // Frees the large block kept for the next request of its size.
    void ReleaseSpare() { pool_.ReleaseSpare(); }
    // The request counts and fault settings come from RequestLedger; AllocateHandle
    // and ResizeHandle are requests.

private:
    bool Known(KroHandle handle);  // counts misuse when not

    RawBlockPool pool_;  // declared first: outlives the handles freed in the destructor
    std::unordered_set<KroHandle> live_;
    std::int64_t freedLocked_ = 0;
};

}  // namespace hostkit
