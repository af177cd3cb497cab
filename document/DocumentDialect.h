// DocumentDialect: what sets one family of documents apart where the same
// sources read several (the header's version, the channel codings known), held
// by the file description. Only the Photoshop 3.0 dialect exists here.
#pragma once

#include <cstdint>

class RowDecoder;

struct DocumentDialect {
    std::uint16_t version;  // the header's version field
    // The decoder of a channel's compression code, or null for a code the dialect does not know.
    const RowDecoder* (*rowDecoder)(std::uint16_t compression);
};

const RowDecoder* PS30RowDecoder(std::uint16_t compression);  // pixels/RowDecode.cpp

inline constexpr DocumentDialect kPS30Dialect{1, &PS30RowDecoder};
