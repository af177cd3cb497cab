// The tiles of the patterns a layer's fill or effects name: the document's
// pattern blocks read on request (document/PatternParse.h), the named
// patterns' channels decoded (raw, or PackBits by the pixel output's
// decoder) and taken into the working colour space as PatternTile samples.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "document/DocumentStream.h"
#include "document/PS30Document.h"
#include "document/PatternParse.h"
#include "render/LayerDecode.h"
#include "render/effects/EffectPaint.h"

// The ids of the patterns a style's effects or a fill paint with.
std::vector<std::string> PatternIdsOf(const LayerEffects& effects);
std::vector<std::string> PatternIdsOf(const FillLayer& fill);

// A pattern's pixels in `form`'s colour space (colour samples then alpha,
// straight, 0..1; a 32-bit document's linear floats as stored). False where
// its mode does not go into the space (RGB takes RGB, gray, duotone, indexed
// and bitmap patterns; gray the one-channel ones but indexed; CMYK CMYK; Lab
// Lab, as stored), its depth is not the document's kind (floats for 32-bit
// documents, integers otherwise), a colour channel is missing, or a row does
// not decode.
bool DecodePatternTile(const PatternRecord& pattern, const WorkForm& form, std::vector<float>& samples);

class PatternTiles {
public:
    PatternTiles() = default;
    PatternTiles(const PatternTiles&) = delete;  // the tiles view the decoded ids and samples
    PatternTiles& operator=(const PatternTiles&) = delete;

    // The patterns among the document's whose ids are in `ids`; one that is
    // not there, is damaged or does not decode is left out, and the effect or
    // fill that names it is reported undrawn.
    void Load(const CPS30Document& document, DocumentStream& stream, const std::vector<std::string>& ids,
              const WorkForm& form);
    std::span<const PatternTile> Tiles() const { return tiles_; }

private:
    struct Decoded {
        std::string id;
        std::vector<float> samples;
        std::int32_t width = 0, height = 0;
    };
    void Add(const PatternRecord& pattern, const WorkForm& form);

    std::vector<Decoded> decoded_;
    std::vector<PatternTile> tiles_;  // views of decoded_
};
