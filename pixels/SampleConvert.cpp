// Built with the full vectoriser: the kernels are strided passes over rows,
// which the cheap cost model of the usual optimisation level leaves scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "pixels/SampleConvert.h"

#include <cstring>

void SpreadBits(const std::uint8_t* bits, std::size_t width, std::uint8_t* samples) {
    const std::size_t wholeBytes = width / 8;
    for (std::size_t i = 0; i < wholeBytes; ++i) {
        const unsigned byte = bits[i];
        std::uint8_t* out = samples + 8 * i;
        for (unsigned bit = 0; bit < 8; ++bit) out[bit] = static_cast<std::uint8_t>(((byte << bit) & 0x80u) == 0);
    }
    const unsigned last = width % 8 ? bits[wholeBytes] : 0;
    for (std::size_t bit = 0; bit < width % 8; ++bit)
        samples[8 * wholeBytes + bit] = static_cast<std::uint8_t>(((last << bit) & 0x80u) == 0);
}

void InvertSamples(const std::uint8_t* source, std::size_t count, std::uint8_t* samples) {
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(255 - source[i]);
}

void TakeHighBytes(const std::uint8_t* source, std::size_t count, bool invert, std::uint8_t* samples) {
    const std::uint8_t flip = invert ? 0xFF : 0x00;
    // Front to back: sample i is written at i, after bytes 2i and 2i + 1 are read.
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(source[2 * i] ^ flip);
}

void TakeWideSamples(const std::uint8_t* source, std::size_t count, bool invert, std::uint8_t* samples) {
    const std::uint16_t flip = invert ? 0xFFFF : 0x0000;
    for (std::size_t i = 0; i < count; ++i) {
        const auto value =
            static_cast<std::uint16_t>(((source[2 * i] << 8) | source[2 * i + 1]) ^ flip);
        std::memcpy(samples + 2 * i, &value, 2);
    }
}

void KeepHighBytes(const std::uint8_t* values, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t value;
        std::memcpy(&value, values + 2 * i, 2);
        out[i] = static_cast<std::uint8_t>(value >> 8);
    }
}
