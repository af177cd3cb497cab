// Interleaving whole pixels from one sample row per component: the fast path
// for images whose every component comes straight from one channel, and its
// twin for CMYK delivered as RGB(A), which folds the black in as it goes.
#pragma once

#include <cstddef>
#include <cstdint>

// Component c of pixel i = element i of sources[c], for i below count; the
// elements are bytes, or machine-order 16-bit values when componentBytes is 2.
void InterleaveRow(std::uint8_t* pixels, std::int32_t components, std::int32_t componentBytes,
                   const std::uint8_t* const* sources, std::size_t count);

// One RGB level from a CMYK ink and the black, both as the file stores them
// (255 for no ink): 255 - min(255, (255 - ink) + (255 - black)) on the inks,
// which is ink - (255 - black) saturated at 0.
inline std::uint8_t LevelFromInks(std::uint8_t ink, std::uint8_t black) {
    const auto room = static_cast<std::uint8_t>(255 - black);
    return static_cast<std::uint8_t>(ink > room ? ink - room : 0);
}

// Pixels of `components` (3 or 4) 8-bit components from the file's cyan,
// magenta and yellow rows (sources[0] to [2]) and its black row: component c is
// LevelFromInks(sources[c][i], black[i]) for c below 3, and component 3, when
// there is one, is sources[3][i].
void InterleaveCmykRow(std::uint8_t* pixels, std::int32_t components, const std::uint8_t* const* sources,
                       const std::uint8_t* black, std::size_t count);
// The same with each ink multiplied by the black: MultiplyLevels(sources[c][i], black[i]).
void InterleaveCmykMultipliedRow(std::uint8_t* pixels, std::int32_t components, const std::uint8_t* const* sources,
                                 const std::uint8_t* black, std::size_t count);
