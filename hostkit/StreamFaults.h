// Fault injection for streams.
#pragma once

#include <cstdint>
#include <limits>

#include "host/KroResults.h"

namespace hostkit {

inline constexpr std::uint64_t kNoByte = std::numeric_limits<std::uint64_t>::max();

struct StreamFaults {
    bool failOpen = false;
    KroResult openCode = kKroErr_ReadFailed;
    std::uint64_t failReadNumber = 0;  // the n-th Read of the stream (1-based) fails; 0: none
    std::uint64_t failAtByte = kNoByte;  // a Read that would deliver this byte fails
    KroResult readCode = kKroErr_ReadFailed;

    bool Any() const { return failOpen || failReadNumber != 0 || failAtByte != kNoByte; }
};

}  // namespace hostkit
