// One layer's stored pixels, decoded by the pixel output as a transfer of
// that layer would (the layer selected as SelectImage selects it, the
// transfer's first candidate, ReadImage), then taken into the compositor's
// working form: the colour channels of the document's colour space and
// alpha, straight, at the working depth.
#pragma once

#include <cstdint>

#include "document/DocumentStream.h"
#include "document/PS30Document.h"
#include "render/CompositeRow.h"
#include "render/WorkImage.h"

// How the compositor works on a document: its colour space and the depth of
// its samples (8-bit, 16-bit, or linear floats for 32-bit documents).
struct WorkForm {
    ColourSpace space = ColourSpace::Rgb;
    std::int16_t depth = 8;
    // Lab documents: L, a and b as stored, blended as three channels, and
    // converted to RGB as they are delivered.
    bool lab = false;
    int Channels() const { return ColourChannelsOf(space) + 1; }
};

// The compositor's form for the document, or false for a colour mode it does not render.
bool WorkFormOf(const CPS30Document& document, WorkForm* form);

// The layer's rectangle on the canvas (as stored; may reach past it).
PixelRect LayerRect(const PS30Layer& layer);

struct DecodeChoice {
    // The user mask folded into alpha as the pixel output folds it (true), or
    // left out for the compositor to apply itself.
    bool foldUserMask = true;
};

// Decodes layer `index` into image (over the layer's rectangle). The
// document's selection is restored afterwards. A layer without pixels leaves
// image unheld and succeeds.
template <typename Sample>
KroResult DecodeLayer(CPS30Document& document, DocumentStream& stream, std::int32_t index, const WorkForm& form,
                      const DecodeChoice& choice, WorkImage<Sample>& image);

// Decodes the mask channel `channelId` (-2, or -3 for the pixel mask of a
// layer that also has a vector mask) of layer `index` over maskRect into a
// one-sample image, by the pixel output: the record is read as one whose
// only channel is that mask, taken as its transparency. Unheld when the
// layer stores no such channel.
template <typename Sample>
KroResult DecodeMask(CPS30Document& document, DocumentStream& stream, std::int32_t index, std::int32_t channelId,
                     const PixelRect& maskRect, const WorkForm& form, WorkImage<Sample>& mask);
