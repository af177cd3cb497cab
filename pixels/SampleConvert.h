// Kernels that turn a row's packed form into samples: bit spreading, CMYK
// inversion, and the two readings of 16-bit big-endian samples.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte per pixel from a 1-bit row (first pixel in the most significant
// bit): 0 for a set bit, 1 for a clear bit. Bits past width are ignored.
void SpreadBits(const std::uint8_t* bits, std::size_t width, std::uint8_t* samples);

// samples[i] = 255 - source[i]; source may equal samples.
void InvertSamples(const std::uint8_t* source, std::size_t count, std::uint8_t* samples);

// The high byte of each big-endian 16-bit sample (255 minus it when invert is
// set); source may equal samples (the samples are written front to back).
void TakeHighBytes(const std::uint8_t* source, std::size_t count, bool invert, std::uint8_t* samples);

// The high byte of each machine-order 16-bit value: out[i] is the high byte
// of the i-th value (written front to back, so out may equal values or lie
// before them).
void KeepHighBytes(const std::uint8_t* values, std::size_t count, std::uint8_t* out);

// Each big-endian 16-bit sample in the machine's order (65535 minus it when
// invert is set), written as count uint16 values; source may equal samples.
void TakeWideSamples(const std::uint8_t* source, std::size_t count, bool invert, std::uint8_t* samples);
