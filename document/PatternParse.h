// Patterns: the global 'Patt', 'Pat2' and 'Pat3' blocks (of 8-, 16- and
// 32-bit documents) hold patterns one after another, each a length and its
// data padded to a multiple of 4 bytes: version (1), image mode, point
// (vertical, horizontal), a Unicode name, a Pascal-string id, a palette of
// 256 RGB triples where the mode is indexed, then a virtual memory array
// list: version (3), length, rectangle, channel count, and that many arrays
// plus two (user and sheet mask): a written flag and, where written, a length
// (0: nothing follows), depth, rectangle, depth again, compression (0 raw,
// 1 PackBits with 2-byte row counts) and the coded rows.
//
// The parse reads loaded bytes and checks every length and count against
// them; the coded rows stay in the bytes (which must outlive the records)
// for the renderer to decode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/Descriptor.h"

// Tiles larger than this many pixels are refused (a tile is decoded whole).
inline constexpr std::uint64_t kMostPatternPixels = std::uint64_t{1} << 24;

enum class PatternCompression : std::uint8_t { kRaw = 0, kPackBits = 1 };

struct PatternChannel {
    std::uint32_t index = 0;  // its place in the array list: colour channels first
    std::uint32_t depth = 8;  // bits a sample: 1, 8, 16 or 32
    PatternCompression compression = PatternCompression::kRaw;
    std::span<const std::uint8_t> rowCounts;  // PackBits: 2 bytes a row
    std::span<const std::uint8_t> rows;       // the coded rows
    std::uint32_t RowBytes(std::int32_t width) const {
        return static_cast<std::uint32_t>((std::uint64_t(width) * depth + 7) / 8);
    }
};

struct PatternRecord {
    std::uint32_t mode = 0;  // the file format's colour modes (PS30ColorMode)
    std::int32_t width = 0, height = 0;
    std::string name;  // UTF-8
    std::string id;
    std::span<const std::uint8_t> palette;  // 768 bytes where the mode is indexed
    std::vector<PatternChannel> channels;   // the written arrays, in order
};

// Every pattern of one block's data. A field past the data's end is
// kTruncated; a version, depth, compression or rectangle out of what the
// format writes is kBadDescriptor; the offset is into `block`. On failure
// `patterns` holds those read before the damaged one.
std::optional<DescriptorFailure> ParsePatterns(std::span<const std::uint8_t> block,
                                               std::vector<PatternRecord>& patterns);
