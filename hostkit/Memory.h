// The fixed-memory service (IKroMemory), with accounting and fault injection.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/RawBlocks.h"
#include "hostkit/RequestFaults.h"

namespace hostkit {

class Memory final : public Owned<IKroMemory> {
public:
    Memory() = default;
    ~Memory();  // frees blocks still live (after a test has reported them)

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    void* KRO_CALL Allocate(std::uint32_t size) override;
    void KRO_CALL Free(void* block) override;

    // Accounting.
    std::int64_t LiveBlocks() const { return static_cast<std::int64_t>(blocks_.size()); }
    std::uint64_t LiveBytes() const { return liveBytes_; }
    std::uint64_t PeakBytes() const { return peakBytes_; }
    std::int64_t Requests() const { return requests_; }
    std::int64_t FailedRequests() const { return failed_; }
    std::int64_t ZeroSizeRequests() const { return zeroSize_; }
    std::uint32_t LastRequestSize() const { return lastSize_; }
    std::int64_t Misuse() const { return misuse_; }  // Free of an unknown block, double Free
    // The size a live block was asked with, or nothing for an unknown address.
    std::optional<std::uint32_t> BlockSize(const void* block) const;

    // Fault injection.
    void FailRequest(std::uint64_t k) { faults_.FailRequest(k); }
    void SetCeiling(std::uint64_t bytes) { faults_.SetCeiling(bytes); }
    void ClearCeiling() { faults_.ClearCeiling(); }
    // New blocks are filled with this byte (nothing: left as the system gives them).
    void SetFillByte(std::optional<std::uint8_t> fill) { fill_ = fill; }

private:
    struct Block {
        std::uint32_t size;
        std::size_t capacity;
    };
    RawBlockPool pool_;  // declared first: outlives the blocks freed in the destructor
    std::unordered_map<const void*, Block> blocks_;
    RequestFaults faults_;
    std::optional<std::uint8_t> fill_;
    std::uint64_t liveBytes_ = 0;
    std::uint64_t peakBytes_ = 0;
    std::int64_t requests_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t zeroSize_ = 0;
    std::uint32_t lastSize_ = 0;
    std::int64_t misuse_ = 0;
};

}  // namespace hostkit
