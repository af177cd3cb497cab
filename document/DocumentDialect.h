// DocumentDialect: what sets one family of documents apart where the same
// sources read several, held by the file description and consulted only at the
// few places that branch. kPS30Dialect reads Photoshop 3.0 documents exactly as
// that format defines them; kPSDDialect also reads what later versions write
// (large documents, 32-bit, Lab and multichannel documents, layers in global
// blocks, the layers' further information).
#pragma once

#include <cstdint>
#include <limits>

bool PS30AcceptsSamples(std::uint32_t mode, std::int16_t depth);  // document/Header.cpp
bool PSDAcceptsSamples(std::uint32_t mode, std::int16_t depth);   // document/Header.cpp

struct DocumentDialect {
    std::uint16_t newestVersion = 1;  // header versions 1 .. newestVersion are read (2: large documents)
    // Channels may be ZIP-coded, with or without prediction (compression codes
    // 2 and 3); otherwise only raw and PackBits rows are known.
    bool zipCompression = false;

    // parse
    // Whether a colour mode at a depth is a document of the dialect; the
    // colour-mode table then says whether the pixel output delivers it.
    bool (*acceptsSamples)(std::uint32_t mode, std::int16_t depth) = &PS30AcceptsSamples;
    // The header's width and height lie in smallestSide .. largestSide[version - 1].
    std::int32_t smallestSide = 0;
    std::int32_t largestSide[2] = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    // What later versions add beyond the 3.0 structure is read: the global
    // additional information after the global layer mask (merged-transparency
    // blocks, the layer blocks of 16- and 32-bit documents), the sign of the
    // layer count, the transparent index resource.
    bool readsLaterInformation = false;
    // Each layer record's additional information is read (Unicode name, id,
    // group kind) and the records' group parents worked out.
    bool readsLayerInformation = false;
    // The attach keeps the layer records' layout (document/LayerLayout.cpp)
    // and a transfer checks the stream against it instead of parsing every
    // record again; otherwise each transfer parses the whole document.
    bool keepsLayerLayout = false;

    // pixels. cmykByMultiplication, mergedTransparencyFlag and
    // transparentIndexAsAlpha are read only where an image's rules are decided
    // (pixels/ImageRules.cpp), so that its offer and its delivery follow one decision.
    // CMYK as RGB: each ink multiplied by the black, rather than both
    // subtracted from white (16-bit inks at their full precision).
    bool cmykByMultiplication = false;
    // Lab and multichannel documents have colour-mode rules of their own
    // (pixels/ColorModes.cpp); otherwise the pixel output delivers neither.
    bool labAndMultichannel = false;
    // The composite's first channel past its colour channels is transparency
    // only when the file marks it so, and then its colours are un-matted from
    // white; unmarked, the composite is described by its colour channels.
    bool mergedTransparencyFlag = false;
    // Gray, duotone and indexed layers with transparency or a user mask (and
    // a gray composite with marked transparency) are offered RGBA first.
    bool rgbaFirstForPaletteImages = false;
    // An indexed composite with a transparent index is offered RGBA first,
    // that index transparent.
    bool transparentIndexAsAlpha = false;
    // An image's rows are decoded and delivered a band at a time, each band
    // holding about bandBytes of decoded rows (at least one row), so that
    // neither the image's size nor a transfer's memory is bounded by one host
    // block; otherwise the whole image is one block, delivered once complete.
    // A band of 1 MiB is already tens of rows of the widest common images, so
    // per-band costs stay small, while a tool decoding several images at once
    // holds one such band per image.
    bool deliversRowsInBands = false;
    std::int64_t bandBytes = std::int64_t{1} << 20;
    // A channel's coded rows (those with byte counts) are read several at a
    // time, as many whole rows as a buffer of its own holds, by one stream
    // call instead of a Seek and a Read per row; otherwise row by row.
    bool readsCodedRowsAhead = false;
    // A composite the version info marks as a placeholder, in a document with
    // layers, is delivered rendered from the layers (reader/DeliverRendered.cpp).
    bool rendersPlaceholderComposite = false;
};

// The 3.0 dialect is the struct's defaults.
constexpr DocumentDialect MakePS30Dialect() { return DocumentDialect{}; }

constexpr DocumentDialect MakePSDDialect() {
    DocumentDialect dialect = MakePS30Dialect();
    dialect.newestVersion = 2;
    // parse
    dialect.acceptsSamples = &PSDAcceptsSamples;
    dialect.smallestSide = 1;
    dialect.largestSide[0] = 30000;
    dialect.largestSide[1] = 300000;
    dialect.readsLaterInformation = true;
    dialect.readsLayerInformation = true;
    dialect.keepsLayerLayout = true;
    // pixels
    dialect.zipCompression = true;
    dialect.cmykByMultiplication = true;
    dialect.labAndMultichannel = true;
    dialect.mergedTransparencyFlag = true;
    dialect.rgbaFirstForPaletteImages = true;
    dialect.transparentIndexAsAlpha = true;
    dialect.deliversRowsInBands = true;
    dialect.readsCodedRowsAhead = true;
    dialect.rendersPlaceholderComposite = true;
    return dialect;
}

inline constexpr DocumentDialect kPS30Dialect = MakePS30Dialect();
inline constexpr DocumentDialect kPSDDialect = MakePSDDialect();
