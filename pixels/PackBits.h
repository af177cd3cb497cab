// Decoding of PackBits-coded rows.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the first sourceLength bytes of source into destination until
// outputLength bytes are written or the coded bytes run out. Runs are written as
// block copies and fills; a run that would pass the row's end is cut there. Never
// reads past sourceLength nor writes past outputLength; bytes past the returned
// count (up to outputLength) may have been overwritten. Returns the bytes written.
std::size_t DecodePackBits(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                           std::size_t outputLength);
