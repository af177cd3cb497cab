// The composite rendered from the layers, as the module offers and delivers
// it: RGBA first (8-bit documents type 1; 16- and 32-bit ones type 6 with four
// components), then those of the stored composite's types the rendered image
// can be delivered as. The renderer's rows are straight RGBA, 8 bits a sample
// for 8-bit documents and 16 bits (machine order) otherwise; delivered without
// alpha, they are flattened over white.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/PS30Document.h"
#include "host/KroRecords.h"

// How a delivered pixel is made from a rendered one.
enum class RenderedTarget : std::uint8_t {
    kRgba,       // straight colour and alpha
    kRgb,        // colour flattened over white
    kGray,       // the (replicated) gray flattened over white: a gray ramp's index
    kGrayAlpha,  // the gray and its alpha
    kInks,       // RGB flattened over white as inks without black (255: no ink), multiplied back by the host
    kInksAlpha,  // the same straight, with the alpha after the black
};

struct RenderedLayout {
    RenderedTarget target = RenderedTarget::kRgba;
    bool wideInput = false;   // 16-bit rendered samples
    bool wideOutput = false;  // 16-bit delivered samples
    std::int32_t width = 0;
    std::int32_t inputRowBytes = 0;   // of a rendered row
    std::int32_t outputRowBytes = 0;  // of a delivered row
    // A delivered row is the rendered row as it is: no conversion needed.
    bool Unchanged() const { return target == RenderedTarget::kRgba && wideInput == wideOutput; }
};

// Whether the renderer's rows of document have 16-bit samples.
bool RendersWideSamples(const CPS30Document& document);
// The RGBA type offered first: 1, or 6 with four components for wide samples.
std::int32_t RenderedRgbaType(const CPS30Document& document);

// The offer for the rendered composite, from the stored composite's format and
// types (DescribeComposite's): format becomes the RGBA type's, list the types.
// The document's current image must be the composite.
void OfferRenderedComposite(const CPS30Document& document, const KroPixelFormat& stored, KroPixelTypeCount storedCount,
                            const KroPixelTypeList& storedList, KroPixelFormat* format, KroPixelTypeCount* count,
                            KroPixelTypeList* list);

// The format the chosen type is delivered in (format holds the offer's, and
// stored the stored composite's), and how its rows are made. Bad format for a
// type the offer did not hold, or rows too wide to describe.
KroResult AdjustRenderedFormat(const CPS30Document& document, std::int32_t chosen, const KroPixelFormat& stored,
                               KroPixelFormat* format, RenderedLayout* layout);

// One rendered row (layout.inputRowBytes) into a delivered one (layout.outputRowBytes).
void ConvertRenderedRow(const RenderedLayout& layout, const std::uint8_t* rendered, std::uint8_t* delivered);
