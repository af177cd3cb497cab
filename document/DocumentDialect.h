// DocumentDialect: what sets one family of documents apart where the same
// sources read several (the header's version, the channel codings known, how
// samples are converted before they are stored), held by the file
// description. Each field is read at the one place that branches on it.
#pragma once

#include <cstdint>

class RowDecoder;
struct ColorModeRule;

const ColorModeRule* PS30ColorModeRule(std::uint32_t mode, std::int32_t channels);  // pixels/ColorModes.cpp
const ColorModeRule* PSDColorModeRule(std::uint32_t mode, std::int32_t channels);   // pixels/ColorModes.cpp

struct DocumentDialect {
    std::uint16_t version;  // the header's version field

    // pixels
    // The decoder of a channel's compression code, or null for a code the dialect does not know.
    const RowDecoder* (*rowDecoder)(std::uint16_t compression);
    // CMYK as RGB: each ink multiplied by the black, rather than both
    // subtracted from white (16-bit inks at their full precision).
    bool cmykByMultiplication = false;
    // The rule of a colour mode (and channel count), or null for one the pixel output cannot deliver.
    const ColorModeRule* (*colorModeRule)(std::uint32_t mode, std::int32_t channels) = &PS30ColorModeRule;
};

const RowDecoder* PS30RowDecoder(std::uint16_t compression);  // pixels/RowDecode.cpp
const RowDecoder* PSDRowDecoder(std::uint16_t compression);   // pixels/RowDecode.cpp

inline constexpr DocumentDialect kPS30Dialect{1, &PS30RowDecoder};
