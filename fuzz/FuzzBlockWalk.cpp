// Fuzz target: the deflate block walk against zlib's inflate on any bytes.
// Where inflate reaches the end of a final block, the walk must find the same
// block start and end; where the walk finds them, inflate must agree. The input
// is copied into a buffer of exactly its size, so the sanitizer sees any byte
// the walk reads past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/DeflateBlockWalk.h"
#include "tests/support/InflateBlockWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> stream(data, data + size);
    if (psd30::FindFinalBlock(stream) != psdtest::InflateFinalBlock(stream)) std::abort();
    return 0;
}
