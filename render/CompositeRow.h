// One layer's row composited onto the backdrop's row, in place: the blend mode's
// B(Cb, Cs), then source-over with alpha, in the document's colour space.
//
// Rows are interleaved pixels, the colour channels then alpha, every sample
// straight (not premultiplied), as layer channels and composites are stored:
// 8-bit, 16-bit (machine-order values, 0 to 65535) or 32-bit float (linear, 0
// to 1 the usual range). Samples are taken as fractions of the depth's
// maximum, blended in single-precision float and rounded to nearest.
//
// With αs the source's alpha times the layer's opacity, fill (when it acts
// after the blend) and mask value, αb the backdrop's alpha and
// Cs' = (1 − αb) Cs + αb B(Cb, Cs), the result is
//     αr = αs (1 − αb) + αb
//     Cr = (αs (1 − αb) Cs + αs αb B + (1 − αs) αb Cb) / αr,
// which on an opaque backdrop is (1 − αs) Cb + αs Cs'. Where the fill acts
// before the blend, B takes the source weakened by the fill (BlendFunctions.h)
// and the fill fades the source only where it lies over no backdrop: the
// first term and αr's first term carry it (αs f (1 − αb)).
//
// Colour spaces:
//  - RGB: as the definitions say.
//  - Grayscale, one channel: separable modes as on one channel; darker and
//    lighter colour are darken and lighten; hue, saturation and colour leave
//    the backdrop (a gray has neither hue nor saturation to give, and its
//    lightness is kept); luminosity takes the source.
//  - CMYK, four channels as the file stores them, the maximum being no ink:
//    those stored values are the inks inverted (1 − c), on which Photoshop
//    blends, so separable modes apply to them as to red, green and blue.
//    Non-separable modes take the inverted cyan, magenta and yellow as red,
//    green and blue, and black apart. Black has no hue and no saturation, only
//    lightness, so it goes where the lightness comes from: hue, saturation and
//    colour keep the backdrop's black (they keep its lightness), luminosity
//    takes the source's. Darker and lighter colour choose a whole pixel, black
//    included, by Lum of the inverted inks each multiplied by inverted black
//    (the lightness of the ink on paper), so that a heavy black counts as dark.
//
// Dissolve draws each pixel whole or not at all: drawn where a threshold of the
// pixel's place and the layer's seed falls below the coverage αs. The pattern
// is deterministic (the same document renders the same) but not Photoshop's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/BlendMode.h"

enum class ColourSpace : std::uint8_t { Rgb, Gray, Cmyk };

// Colour channels per pixel (alpha follows them).
constexpr int ColourChannelsOf(ColourSpace space) {
    return space == ColourSpace::Gray ? 1 : space == ColourSpace::Rgb ? 3 : 4;
}

// Where the fill opacity acts: as Photoshop does (before the blend for the
// modes of FillActsBeforeBlend, after it for the rest), or after the blend for
// every mode, as the opacity does.
enum class FillRule : std::uint8_t { AsPhotoshop, AfterBlend };

struct LayerBlend {
    BlendMode mode = BlendMode::Normal;
    float opacity = 1.0f;  // 0 to 1
    float fill = 1.0f;     // 0 to 1
    FillRule fillRule = FillRule::AsPhotoshop;
    std::uint32_t dissolveSeed = 0;
};

// The document coordinates of a row's first pixel (the dissolve pattern's place).
struct RowOrigin {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// source and backdrop hold `pixels` pixels of ColourChannelsOf(space) + 1
// samples; mask holds one sample a pixel (the user mask's value, as the
// layer's own depth) or is nullptr for none. The backdrop row is overwritten
// with the result; source and mask are not changed and may not overlap it.
void CompositeRow(ColourSpace space, const LayerBlend& blend, RowOrigin origin, const std::uint8_t* source,
                  const std::uint8_t* mask, std::uint8_t* backdrop, std::size_t pixels);
void CompositeRow(ColourSpace space, const LayerBlend& blend, RowOrigin origin, const std::uint16_t* source,
                  const std::uint16_t* mask, std::uint16_t* backdrop, std::size_t pixels);
void CompositeRow(ColourSpace space, const LayerBlend& blend, RowOrigin origin, const float* source,
                  const float* mask, float* backdrop, std::size_t pixels);

// Dissolve's threshold at a place, in [0, 1): a hash of x, y and the seed.
float DissolveThreshold(std::int32_t x, std::int32_t y, std::uint32_t seed);
