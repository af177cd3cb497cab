// The layer style the benchmarks call typical: a drop shadow (multiply, 75%,
// distance 5, size 10), an inner shadow (the same, size 5), a colour overlay
// (black at 50%) and an outside stroke of 3 pixels, as a layer record's
// 'lfx2' block holds it.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

std::vector<std::uint8_t> TypicalStyleBlock();

}  // namespace bench
