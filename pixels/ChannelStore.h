// Storing one decoded channel row into the interleaved pixel buffer.
#pragma once

#include <cstdint>

#include "document/PS30Document.h"
#include "pixels/PixelSink.h"

enum class StoreOp : std::uint8_t {
    kDrop,         // read and dropped: the pixel has no place for it
    kComponent,    // into one component by the alpha rule (a plain copy when invert and combine are clear)
    kExpandTable,  // a colour-table index, looked up into components 0 to 2
    kGrayLevels,   // a gray level into components 0 to 2 (any component width)
    kExpandKeyed,  // the same, and component 3 is 0 for index `component` (the transparent one), else 255
    kFoldBlack,    // CMYK black ink, folded into the inks held in components 0 to 2
    kMultiplyBlack,  // CMYK black as stored, multiplying the stored inks held in components 0 to 2
    kBitsToRGB,    // a spread 1-bit sample (0 set, 1 clear), black or white into components 0 to 2
};

struct ChannelStore {
    StoreOp op = StoreOp::kDrop;
    std::int32_t component = -1;
    bool invert = false;   // use max - sample
    bool combine = false;  // multiply into what the component holds instead of replacing it
};


// Stores count samples (bytes, or machine-order 16-bit values when the sink's
// components are 2 bytes) into buffer row `row` from startColumn on, cut at the
// row's end. The branch is chosen once; each is a single strided pass.
void StoreChannelRow(PixelSink& sink, const ChannelStore& store, std::int32_t row, const std::uint8_t* samples,
                     std::int32_t count, std::int32_t startColumn);

// Stores the constant `value` (a byte; 257 times it for 16-bit components) into
// columns firstColumn .. endColumn - 1 of buffer row `row` by the same rule.
void FillChannelSpan(PixelSink& sink, const ChannelStore& store, std::int32_t row, std::uint8_t value,
                     std::int32_t firstColumn, std::int32_t endColumn);
