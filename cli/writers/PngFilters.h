// PNG row filters (filter method 0): each row is stored as its filter type
// byte and the filtered bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace psd30 {

enum class RowFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// How each row's filter is chosen.
enum class FilterChoice {
    None,      // no filtering (stored data, palette and sub-byte images)
    Up,        // one fixed filter
    Paeth,     // one fixed filter
    Adaptive,  // per row, the one of the five filters whose bytes, read as
               // signed, have the smallest sum of magnitudes (the usual heuristic;
               // judged on a sample of long rows)
};

// Writes the filter byte and the filtered row to out (row.size() + 1 bytes).
// previous is the row above, or empty for the first row of the image; stride is
// the filter's look-back distance in bytes (PngLayout::filterStride).
void FilterRow(RowFilter filter, std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row,
               std::size_t stride, std::uint8_t* out);

// Chooses the filter as choice says and writes the row as FilterRow does.
// scratch holds at least row.size() + 1 bytes for the adaptive choice.
void FilterRowBy(FilterChoice choice, std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row,
                 std::size_t stride, std::uint8_t* out, std::span<std::uint8_t> scratch);

}  // namespace psd30
