// What the compositor needs of a layer record beyond what the parse keeps:
// the later format's fill opacity, clipping and interior blending switches,
// knockout, the group's own blend mode, the masks' density and feather and
// the second (pixel) mask of a layer that also has a vector mask, and what
// kind of content the layer describes. Read on request, from the record's
// place, so that the parse of every transfer reads nothing more.
#pragma once

#include <cstdint>

#include "document/DocumentStream.h"
#include "document/PS30Document.h"

// What a layer describes beyond its pixels (LayerRenderInfo::content bits).
enum LayerContent : std::uint32_t {
    kContent_Adjustment = 0x001,  // an adjustment layer (levels, curves, hue/saturation, ...)
    kContent_Effects = 0x002,     // layer effects, at least one of them enabled
    kContent_SolidFill = 0x004,   // fill layers: colour, gradient, pattern
    kContent_GradientFill = 0x008,
    kContent_PatternFill = 0x010,
    kContent_Text = 0x020,
    kContent_SmartObject = 0x040,
    kContent_VectorMask = 0x080,
    kContent_Artboard = 0x100,
    kContent_VectorStroke = 0x200,  // a shape's stroke described by vector data
};

// One mask of a layer record: its rectangle, the colour outside it, its flags.
struct LayerMaskShape {
    bool present = false;
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t defaultColor = 0;
    bool disabled = false;
    bool inverted = false;
    bool fromVector = false;  // rendered from other data (the vector mask), not painted
};

struct LayerRenderInfo {
    std::uint8_t fillOpacity = 255;      // 'iOpa'
    bool clippedAsGroup = true;          // 'clbl': clipped layers blended with the base first
    bool interiorAsGroup = false;        // 'infx': interior effects blended as a group
    std::uint8_t knockout = 0;           // 'knko': 0 none, else the layer knocks out to the group's backdrop
    std::uint32_t sectionBlendMode = 0;  // the group's mode from 'lsct', 0 where not stored
    std::uint32_t adjustmentKey = 0;  // the key of the block that makes it an adjustment layer
    std::uint32_t content = 0;        // LayerContent bits
    // The record's flags say its stored pixels do not make the picture (bit 4,
    // with bit 3 saying bit 4 is meant): a fill layer is then drawn from its
    // description.
    bool pixelsIrrelevant = false;
    // Where the object-based effects ('lfx2') and a fill layer's content
    // ('SoCo', 'GdFl', 'PtFl': fillKey) lie in the stream; length 0 where absent.
    std::uint64_t effectsStart = 0, effectsLength = 0;
    std::uint32_t fillKey = 0;
    std::uint64_t fillStart = 0, fillLength = 0;
    bool fillProper = false;  // the fill is a fill block's, not a shape's 'vscg'
    // 'fxrp': the point, in document pixels, that what is linked with the
    // layer (its patterns) is placed from; Photoshop moves it with the layer.
    bool hasReferencePoint = false;
    double referenceX = 0, referenceY = 0;

    // Mask parameters: density 0-255 (255 the mask as drawn), feather in pixels.
    std::uint8_t userMaskDensity = 255;
    double userMaskFeather = 0.0;
    std::uint8_t vectorMaskDensity = 255;
    double vectorMaskFeather = 0.0;
    // The first mask as stored (channel -2) and, where both a vector and a
    // pixel mask are stored, the pixel mask (channel -3).
    LayerMaskShape firstMask;
    LayerMaskShape realMask;
};

// Reads layer `index`'s record again at its place. A record that ends
// before its parts do fails as the parse would (kKroSection_LayerRecord).
KroResult ReadLayerRenderInfo(CPS30Document& document, DocumentStream& stream, std::int32_t index,
                              LayerRenderInfo* info);
