// The 128-bit identifiers that name classes, interfaces and selector types.
#pragma once

#include <cstdint>
#include <cstring>

struct KroGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(KroGuid) == 16, "an identifier is 16 bytes");

// Two identifiers are equal only when all four 32-bit words are.
inline bool KroGuidEqual(const KroGuid& a, const KroGuid& b) {
    std::uint32_t wa[4];
    std::uint32_t wb[4];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[3] == wb[3];
}

inline bool operator==(const KroGuid& a, const KroGuid& b) { return KroGuidEqual(a, b); }

inline constexpr KroGuid kKroNullGuid{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
