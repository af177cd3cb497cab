// Sums and products of sizes and positions from the file, with overflow seen
// instead of wrapped: empty when the result does not fit T.
#pragma once

#include <concepts>
#include <optional>

template <std::integral T>
constexpr std::optional<T> CheckedAdd(T a, T b) {
    T sum{};
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

template <std::integral T>
constexpr std::optional<T> CheckedMul(T a, T b) {
    T product{};
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

// Whether a section of `length` bytes from `start` ends at a position a stream can have.
template <std::unsigned_integral T>
constexpr bool EndsWithin(T start, T length) {
    return CheckedAdd(start, length).has_value();
}
