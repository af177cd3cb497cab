// Type codes of property-list values, with the size each is passed with.
#pragma once

#include <cstdint>

using KroValueType = std::int32_t;

inline constexpr KroValueType kKroValue_Int32 = 3;   // 32-bit integer, size 4
inline constexpr KroValueType kKroValue_Bool = 6;    // boolean byte, size 1
inline constexpr KroValueType kKroValue_Guid = 7;    // 128-bit identifier, size 16
inline constexpr KroValueType kKroValue_Bytes = 8;   // raw bytes, their count
inline constexpr KroValueType kKroValue_String = 9;  // NUL-ended string, size 0 (measured by the list)
inline constexpr KroValueType kKroValue_Rect = 12;   // top, left, bottom, right as 32-bit integers, size 16

struct KroRect {
    std::int32_t top;
    std::int32_t left;
    std::int32_t bottom;
    std::int32_t right;
};
static_assert(sizeof(KroRect) == 16);
