/*
 * Builds a small layered document in memory, together with the flattened picture that its visible
 * layers should produce. Both sides draw on the same colour constants and per-pixel functions: the
 * layer builders turn them into channel planes, while CompositePlanes blends them pixel by pixel
 * in 8-bit integers. SampleDocument then joins the layers and the composite. A changed pixel rule
 * therefore reaches both sides, but a change of blend key, visibility or layer order has to be
 * repeated in CompositePlanes by hand.
 */
#include "tests/cli/SampleDocument.h"

#include <algorithm>
#include <cmath>

namespace sample {
namespace {

using psdtest::Plane;

constexpr std::uint8_t kSunColour[3] = {255, 200, 40};
constexpr std::uint8_t kSignColour[3] = {90, 60, 200};
constexpr std::uint8_t kSignOpacity = 200;
constexpr std::uint8_t kNoteColour[3] = {255, 255, 255};

// Right and bottom are exclusive, so kSun with left 16 and right 56 is 40 wide.
std::int32_t Width(const Rect& r) { return r.right - r.left; }
std::int32_t Height(const Rect& r) { return r.bottom - r.top; }

Plane Constant(const Rect& r, std::uint8_t value) { return psdtest::Fill(Width(r), Height(r), value); }

// Adding 127 before the division rounds to the nearest value instead of down. The product is
// computed as int, so 255 * 255 fits.
std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }
// Alpha must not exceed 255, because 255 - alpha is unsigned and would wrap. Mix(40, 255, 128) is
// (5080 + 32640 + 127) / 255 = 148.
std::uint8_t Mix(std::uint8_t under, std::uint8_t over, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
}

}  // namespace

// The composite image as the visible layers make it: the sun over the
// background, then the sign multiplied in with its opacity, transparency and mask.
std::vector<Plane> CompositePlanes() {
    std::vector<Plane> planes(3, psdtest::Fill(kWidth, kHeight, 0));
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            std::uint8_t rgb[3] = {BackgroundRed(x, y), BackgroundGreen(x, y), kBackgroundBlue};
            // The sun's rows end before 52 and the sign's start at 56, so no pixel gets both. If
            // the rectangles are moved to overlap, this order decides the result.
            if (x >= kSun.left && x < kSun.right && y >= kSun.top && y < kSun.bottom) {
                const std::uint8_t alpha = SunAlpha(x - kSun.left, y - kSun.top);
                for (int c = 0; c < 3; ++c) rgb[c] = Mix(rgb[c], kSunColour[c], alpha);
            }
            if (x >= kSign.left && x < kSign.right && y >= kSign.top && y < kSign.bottom) {
                const bool inMask = x >= kSignMask.left && x < kSignMask.right && y >= kSignMask.top && y < kSignMask.bottom;
                // Outside the mask rectangle the coverage is 0, so the sign's columns 84 to 111
                // keep the colour below.
                const std::uint8_t mask = inMask ? SignMask(x - kSignMask.left, y - kSignMask.top) : 0;
                const std::uint32_t alpha = Multiply(kSignOpacity, mask);
                // The multiplied colour is worked out from the old value and then mixed with it.
                // For blue under a full mask, 160 times 200 gives 125, and mixing at alpha 200
                // gives 133.
                for (int c = 0; c < 3; ++c) rgb[c] = Mix(rgb[c], Multiply(rgb[c], kSignColour[c]), alpha);
            }
            const std::size_t at = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
            for (int c = 0; c < 3; ++c) planes[static_cast<std::size_t>(c)].values[at] = rgb[c];
        }
    }
    return planes;
}

namespace {

// The transparency plane must have the size of r, as the three constant colour planes do.
psdtest::Layer ColourLayer(const Rect& r, const std::uint8_t (&colour)[3], const Plane& transparency) {
    return psdtest::MakeLayer(r.top, r.left, r.bottom, r.right,
                              {{psdtest::kTransparencyId, transparency},
                               {0, Constant(r, colour[0])},
                               {1, Constant(r, colour[1])},
                               {2, Constant(r, colour[2])}},
                              psdtest::Coding::PackBits);
}

// The rectangle starts at (0, 0), so plane coordinates equal document coordinates and the colour
// functions need no offset.
psdtest::Layer Background() {
    const Rect& r = kBackground;
    psdtest::Layer layer = psdtest::MakeLayer(
        r.top, r.left, r.bottom, r.right,
        {{psdtest::kTransparencyId, Constant(r, 255)},
         {0, psdtest::FromFunction(kWidth, kHeight, 8, [](std::int32_t x, std::int32_t y) { return BackgroundRed(x, y); })},
         {1, psdtest::FromFunction(kWidth, kHeight, 8, [](std::int32_t x, std::int32_t y) { return BackgroundGreen(x, y); })},
         {2, Constant(r, kBackgroundBlue)}},
        psdtest::Coding::PackBits);
    layer.name = "Background";
    return layer;
}

// The soft edge lives only in the transparency plane; the colour planes stay flat, and the
// blending happens in CompositePlanes.
psdtest::Layer Sun() {
    psdtest::Layer layer =
        ColourLayer(kSun, kSunColour, psdtest::FromFunction(Width(kSun), Height(kSun), 8, [](std::int32_t x, std::int32_t y) {
                        return SunAlpha(x, y);
                    }));
    layer.name = "Sun";
    return layer;
}

psdtest::Layer Sign() {
    psdtest::Layer layer = ColourLayer(kSign, kSignColour, Constant(kSign, 255));
    // The mask plane has the size of kSignMask, 44 by 32, and not that of the 72 by 32 layer.
    layer.channels.push_back(psdtest::Channel(
        psdtest::kUserMaskId,
        psdtest::FromFunction(Width(kSignMask), Height(kSignMask), 8, [](std::int32_t x, std::int32_t y) { return SignMask(x, y); }),
        psdtest::Coding::PackBits));
    layer.mask = psdtest::Mask(kSignMask.top, kSignMask.left, kSignMask.bottom, kSignMask.right, 0, 0);
    // The multiply key is four characters long, with the space as the last one. It corresponds to
    // the Multiply step in CompositePlanes.
    layer.blendKey = {'m', 'u', 'l', ' '};
    layer.opacity = kSignOpacity;
    layer.blendRanges = {{0, 0, 255, 255}, {0, 0, 255, 255}};
    layer.name = "Caf\x8E sign";  // "Café sign" in Mac Roman
    return layer;
}

psdtest::Layer Note() {
    psdtest::Layer layer = ColourLayer(kNote, kNoteColour, Constant(kNote, 255));
    // CompositePlanes draws nothing for this layer because of this flag.
    layer.flags = 0x02;  // hidden
    layer.clipping = 0;
    layer.name = "Hidden note";
    return layer;
}

}  // namespace

// Red runs from 40 to 167 and green from 60 to 250. A picture wider than 216 or higher than 98
// pixels would wrap past 255.
std::uint8_t BackgroundRed(std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(40 + x); }
std::uint8_t BackgroundGreen(std::int32_t, std::int32_t y) { return static_cast<std::uint8_t>(60 + 2 * y); }

// Measures from the pixel's centre to the rim of a circle whose radius is half the width, and
// fades over the last pixel. At (0, 20) the distance is about 19.51 of 20, leaving 0.49, which
// gives 126; the corner (0, 0) lies outside and gives 0.
std::uint8_t SunAlpha(std::int32_t x, std::int32_t y) {
    const double dx = x + 0.5 - Width(kSun) / 2.0;
    const double dy = y + 0.5 - Height(kSun) / 2.0;
    const double edge = Width(kSun) / 2.0 - std::sqrt(dx * dx + dy * dy);
    return static_cast<std::uint8_t>(std::lround(std::clamp(edge, 0.0, 1.0) * 255));
}

// Falls from 255 at x = 0 to exactly 0 at x = 43, the last column. The mask must be at least two
// pixels wide, or the divisor is zero.
std::uint8_t SignMask(std::int32_t x, std::int32_t) {
    return static_cast<std::uint8_t>(255 - x * 255 / (Width(kSignMask) - 1));
}

psdtest::Document SampleDocument() {
    psdtest::Document doc;
    doc.header = {.channels = 3, .height = kHeight, .width = kWidth, .depth = 8, .mode = psdtest::kRGB};
    // Guide positions count 32nds of a pixel: 64 * 32 is pixel 64, and 48 * 32 + 16 is 48.5.
    doc.resources = {psdtest::ResolutionResource(72.0),
                     psdtest::GuidesResource({{64 * 32, 0}, {48 * 32 + 16, 1}})};
    // Bottom layer first, the order in which CompositePlanes blends them.
    doc.layers.layers = {Background(), Sun(), Sign(), Note()};
    doc.composite.coding = psdtest::Coding::PackBits;
    doc.composite.channels = CompositePlanes();
    return doc;
}

}  // namespace sample
