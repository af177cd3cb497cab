// PackBits coding for test fixtures, independent of the plug-in's decoder so a
// test never checks the decoder against itself.
//
// A coded stream is a series of runs: a header byte h, then
//   h in 0..127      : h + 1 literal bytes follow;
//   h in 129..255    : one byte follows, repeated 257 - h times (2 to 128);
//   h == 128         : no operation (never written by the encoder).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace psdtest {

// The usual coding: runs of 3 or more equal bytes become repeat runs, the rest
// literal runs of at most 128 bytes.
std::vector<std::uint8_t> PackBitsEncode(std::span<const std::uint8_t> bytes);

// Only literal runs (the largest coded size a row can have).
std::vector<std::uint8_t> PackBitsEncodeLiteral(std::span<const std::uint8_t> bytes);

// Decodes a whole coded stream (for checking fixtures); stops at the end of the
// input, and ignores a run cut short by it.
std::vector<std::uint8_t> PackBitsDecode(std::span<const std::uint8_t> coded);

}  // namespace psdtest
