// The channel plan: for each channel of the image being decoded, which reader
// takes it and where (and how) its samples are stored.
#pragma once

#include <cstdint>

#include "document/PS30Document.h"
#include "pixels/ChannelStore.h"
#include "pixels/OutputLayout.h"

enum class ChannelReader : std::uint8_t {
    kRows,      // rows of the image's own size
    kUserMask,  // rows of the mask's rectangle, placed in the layer's by ChannelRows
    kSkip,      // not read: the next channel is found by the lengths
};

struct PlannedChannel {
    ChannelReader reader = ChannelReader::kRows;
    ChannelStore store;
    bool inkSamples = false;  // CMYK ink: the row reader inverts the samples
    bool colourSamples = false;  // one of the mode's colour channels (32-bit: through the sRGB curve)
};

class ChannelPlan {
public:
    ChannelPlan(const CPS30Document& document, const OutputLayout& layout) : document_(document), layout_(layout) {}

    PlannedChannel Composite(std::int32_t channel) const;
    // Layer channels must be asked for in the order of the layer's channel table:
    // the first alpha-type channel stored replaces the alpha, later ones multiply.
    PlannedChannel LayerChannel(const PS30Layer& layer, std::int32_t id);

private:
    ChannelStore ColourStore(std::int32_t index) const;
    std::int32_t ColourChannels() const;
    bool InkChannel(std::int32_t index) const;
    std::int32_t TransparentIndex() const;

    const CPS30Document& document_;
    const OutputLayout& layout_;
    bool alphaStored_ = false;
};

// Whether some channel of the plan writes the alpha component, and whether
// every component is wholly written by some channel (so rows need no clearing).
struct PlanCoverage {
    bool alphaWritten = false;
    bool everyComponentWritten = false;
};
PlanCoverage CoverageOf(const CPS30Document& document, const OutputLayout& layout);
