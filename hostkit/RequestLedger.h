// What both memory services (fixed blocks and handles) keep of the requests
// made to them: counts a test can read, the bytes live, misuse, and the fault
// settings that refuse a request.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "hostkit/RequestFaults.h"

namespace hostkit {

class RequestLedger {
public:
    std::uint64_t LiveBytes() const { return liveBytes_; }
    std::uint64_t PeakBytes() const { return peakBytes_; }
    // The peak from now on (what one transfer held, say).
    void RestartPeak() { peakBytes_ = liveBytes_; }
    std::int64_t Requests() const { return requests_; }
    std::int64_t FailedRequests() const { return failed_; }
    std::int64_t ZeroSizeRequests() const { return zeroSize_; }
    std::uint32_t LastRequestSize() const { return lastSize_; }
    std::int64_t Misuse() const { return misuse_; }  // calls on unknown or wrongly used blocks

    // Fault injection.
    void FailRequest(std::uint64_t k) { faults_.FailRequest(k); }
    void SetCeiling(std::uint64_t bytes) { faults_.SetCeiling(bytes); }
    void ClearCeiling() { faults_.ClearCeiling(); }
    // New blocks are filled with this byte (nothing: left as the system gives them).
    void SetFillByte(std::optional<std::uint8_t> fill) { fill_ = fill; }

protected:
    // Counts one request of size bytes; false when fault injection refuses it.
    bool Admit(std::uint32_t size) {
        ++requests_;
        lastSize_ = size;
        if (size == 0) ++zeroSize_;
        if (faults_.ShouldFail(size)) {
            ++failed_;
            return false;
        }
        return true;
    }
    void Refused() { ++failed_; }  // an admitted request the system could not serve
    void Granted(std::uint64_t bytes) {
        liveBytes_ += bytes;
        peakBytes_ = std::max(peakBytes_, liveBytes_);
    }
    void Returned(std::uint64_t bytes) { liveBytes_ -= bytes; }
    void Misused() { ++misuse_; }
    const std::optional<std::uint8_t>& Fill() const { return fill_; }

private:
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
