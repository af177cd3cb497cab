// Interleaving whole pixels from one sample row per component: the fast path
// for images whose every component comes straight from one channel.
#pragma once

#include <cstddef>
#include <cstdint>

// Component c of pixel i = element i of sources[c], for i below count; the
// elements are bytes, or machine-order 16-bit values when componentBytes is 2.
void InterleaveRow(std::uint8_t* pixels, std::int32_t components, std::int32_t componentBytes,
                   const std::uint8_t* const* sources, std::size_t count);
