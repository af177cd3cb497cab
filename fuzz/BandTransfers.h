// The row fuzzer's band mode: a whole document transferred image by image in
// the later dialect, in bands of a budget the input picks and again in one
// band, which must agree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzrows {

// Whether the input is for the band mode: a budget byte, then a document.
bool IsBandInput(const std::uint8_t* data, std::size_t size);

// Input: byte 0 the band budget (b × 8 + 1 bytes of decoded rows: single rows
// up to a few dozen), then the document. Aborts when a banded transfer's result
// or rows differ from the one-band transfer's, when rows come out of order or
// of another length, or when anything is left held.
void TransferInBands(const std::uint8_t* data, std::size_t size);

}  // namespace fuzzrows
