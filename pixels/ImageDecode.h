// ImageDecode: one transfer's decoding state, apart from the parsed document.
// It names the selected image (its size, its layer record), the operation's
// stream, and the sample form every channel of the image shares.
#pragma once

#include <cstdint>

#include "document/DocumentStream.h"
#include "document/PS30Layer.h"

struct ImageDecode {
    DocumentStream& stream;
    const PS30Layer* layer = nullptr;  // the selected layer, or null for the composite image
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t depth = 8;
    std::uint8_t sampleBytes = 1;  // bytes per decoded sample: 2 only for delivered 16-bit samples
};
