// Blending ranges ("blend if"): how much of a layer's pixel shows, by the
// layer's own value and the value beneath it, per channel and for the gray
// of the pixel. Each range is two black points and two white points (levels
// of 255): full between the inner two, nothing outside the outer two, a
// linear ramp between each pair.
#pragma once

#include <cstdint>

#include "document/PS30Layer.h"
#include "render/CompositeRow.h"

struct BlendRange {
    float black0 = 0, black1 = 0, white0 = 255, white1 = 255;
    bool Everything() const { return black0 <= 0 && black1 <= 0 && white0 >= 255 && white1 >= 255; }
    float Weight(float level) const {
        float low = 1.0f, high = 1.0f;
        if (level < black1)
            low = black1 > black0 ? (level - black0) / (black1 - black0) : (level >= black0 ? 1.0f : 0.0f);
        if (level > white0)
            high = white1 > white0 ? (white1 - level) / (white1 - white0) : (level <= white1 ? 1.0f : 0.0f);
        low = low < 0 ? 0 : low > 1 ? 1 : low;
        high = high < 0 ? 0 : high > 1 ? 1 : high;
        return low * high;
    }
};

// The layer's ranges in the order stored: gray (this layer, then beneath),
// then each colour channel's pair.
struct BlendRanges {
    static constexpr int kMost = 1 + 4;
    BlendRange source[kMost], beneath[kMost];
    int pairs = 0;
    bool any = false;

    static BlendRanges Of(const PS30Layer& layer, ColourSpace space) {
        BlendRanges ranges;
        const int wanted = 1 + ColourChannelsOf(space);
        for (int pair = 0; pair < wanted && 2 * pair + 1 < layer.blendRangeCount; ++pair) {
            const std::uint8_t* s = layer.blendRanges[2 * pair];
            const std::uint8_t* d = layer.blendRanges[2 * pair + 1];
            ranges.source[pair] = BlendRange{float(s[0]), float(s[1]), float(s[2]), float(s[3])};
            ranges.beneath[pair] = BlendRange{float(d[0]), float(d[1]), float(d[2]), float(d[3])};
            ranges.any = ranges.any || !ranges.source[pair].Everything() || !ranges.beneath[pair].Everything();
            ranges.pairs = pair + 1;
        }
        return ranges;
    }

    // The gray of a pixel's colours (levels of 255) for the first pair.
    static float Gray(const float* colours, ColourSpace space) {
        if (space == ColourSpace::Rgb) return 0.3f * colours[0] + 0.59f * colours[1] + 0.11f * colours[2];
        return colours[0];
    }

    // How much shows of a source pixel over a backdrop pixel (colours as levels of 255).
    float Weight(const float* source, const float* beneath, ColourSpace space) const {
        float weight = 1.0f;
        if (pairs > 0 && space != ColourSpace::Gray)
            weight *= this->source[0].Weight(Gray(source, space)) * this->beneath[0].Weight(Gray(beneath, space));
        const int colours = ColourChannelsOf(space);
        for (int c = 0; c < colours && c + 1 < pairs; ++c)
            weight *= this->source[c + 1].Weight(source[c]) * this->beneath[c + 1].Weight(beneath[c]);
        if (space == ColourSpace::Gray && pairs > 0 && pairs < 2)
            weight *= this->source[0].Weight(source[0]) * this->beneath[0].Weight(beneath[0]);
        return weight;
    }
};
