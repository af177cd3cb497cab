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
#include <optional>
#include <unordered_set>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/RawBlocks.h"
#include "hostkit/RequestFaults.h"

namespace hostkit {

class Handles final : public Owned<IKroHandles> {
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
    std::uint64_t LiveBytes() const { return liveBytes_; }
    std::uint64_t PeakBytes() const { return peakBytes_; }
    std::int64_t Requests() const { return requests_; }
    std::int64_t FailedRequests() const { return failed_; }
    std::int64_t ZeroSizeRequests() const { return zeroSize_; }
    std::uint32_t LastRequestSize() const { return lastSize_; }
    std::int64_t Misuse() const { return misuse_; }
    std::int64_t FreedWhileLocked() const { return freedLocked_; }

    // Fault injection (AllocateHandle and ResizeHandle are requests).
    void FailRequest(std::uint64_t k) { faults_.FailRequest(k); }
    void SetCeiling(std::uint64_t bytes) { faults_.SetCeiling(bytes); }
    void ClearCeiling() { faults_.ClearCeiling(); }
    void SetFillByte(std::optional<std::uint8_t> fill) { fill_ = fill; }

private:
    bool Known(KroHandle handle);  // counts misuse when not
    bool Grant(std::uint32_t size);

    RawBlockPool pool_;  // declared first: outlives the handles freed in the destructor
    std::unordered_set<KroHandle> live_;
    RequestFaults faults_;
    std::optional<std::uint8_t> fill_;
    std::uint64_t liveBytes_ = 0;
    std::uint64_t peakBytes_ = 0;
    std::int64_t requests_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t zeroSize_ = 0;
    std::uint32_t lastSize_ = 0;
    std::int64_t misuse_ = 0;
    std::int64_t freedLocked_ = 0;
};

}  // namespace hostkit
