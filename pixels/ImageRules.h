// How the rules of the document's dialect apply to one image, decided once:
// the format choice offers the image by them, and AdjustFormat records them in
// the StoreConversion the pixel output follows, so that what is offered and
// what is delivered cannot part.
#pragma once

#include <cstdint>

#include "document/PS30Document.h"

// What the composite's channels past its colour channels are.
enum class CompositeExtra : std::uint8_t {
    kAsStored,      // the dialect reads no mark (and every layer): described and delivered as stored
    kTransparency,  // marked by the file: the first is transparency, colours are un-matted from white
    kUnmarked,      // not marked: the composite is described by its colour channels alone
};

struct ImageRules {
    CompositeExtra compositeExtra = CompositeExtra::kAsStored;
    // The palette index an indexed composite shows transparent, offered as
    // RGBA first with that index's alpha 0; -1: none.
    std::int32_t transparentIndex = -1;
    // CMYK inks become RGB multiplied by the black, rather than both
    // subtracted from white.
    bool inksByMultiplication = false;
};

// The rules for image (kCompositeImage or a layer index) of the document.
ImageRules DecideImageRules(const CPS30Document& document, std::int32_t image);
