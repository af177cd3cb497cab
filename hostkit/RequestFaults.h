// Fault injection for allocation services: fail the k-th request from now, or
// every request above a ceiling.
#pragma once

#include <cstdint>
#include <limits>

namespace hostkit {

class RequestFaults {
public:
    // The k-th request from now (1-based) fails; 0 cancels.
    void FailRequest(std::uint64_t k) { failIn_ = k; }
    // Any single request above this many bytes fails.
    void SetCeiling(std::uint64_t bytes) { ceiling_ = bytes; }
    void ClearCeiling() { ceiling_ = std::numeric_limits<std::uint64_t>::max(); }
    std::uint64_t Ceiling() const { return ceiling_; }

    // Called once per request: true when this one must fail.
    bool ShouldFail(std::uint64_t size) {
        bool fail = size > ceiling_;
        if (failIn_ != 0 && --failIn_ == 0) fail = true;
        return fail;
    }

private:
    std::uint64_t failIn_ = 0;
    std::uint64_t ceiling_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace hostkit
