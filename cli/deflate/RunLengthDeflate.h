// A deflate encoder made for filtered PNG rows: literals, and matches at
// distance 1 only (runs of the byte before), coded with a dynamic Huffman code
// per block of symbols, or stored where that is smaller. With no match
// reaching further back than one byte, a band needs nothing of the input
// before it, and the encoder has no window to keep or search: it runs several
// times faster than a general deflate at its fastest, and on photographs
// writes no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cli/deflate/BandDeflater.h"

namespace psd30 {

// The band back-end.
std::unique_ptr<BandDeflater> MakeRunLengthBandDeflater();

// The symbols (literals and runs) of each block but a band's last: enough that
// the block's code tables cost little beside them, few enough that the codes
// follow the statistics of the image's regions.
constexpr std::size_t kRunLengthBlockSymbols = 32 * 1024;

// Code lengths of a prefix code for the counts, none longer than maxBits,
// minimum-redundancy where that fits and otherwise close to it: a symbol of
// count 0 gets length 0, a lone used symbol length 1, and two or more used
// symbols a complete code. counts.size() must be at most 2^maxBits.
std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> counts, unsigned maxBits);

}  // namespace psd30
