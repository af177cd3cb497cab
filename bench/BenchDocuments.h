// Photoshop 3.0 documents for the benchmarks, built in memory: large images with
// photo-like content (so PackBits meets a realistic mix of runs and literals), a
// layer with transparency and a user mask, and a document with many small layers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace bench {

using Bytes = std::vector<std::uint8_t>;

// ZipPredicted: a zlib stream of the rows, each 16-bit row delta-coded first.
enum class Coding : std::uint16_t { Raw = 0, PackBits = 1, ZipPredicted = 3 };

// One plane of samples, one byte each (16-bit planes hold two bytes a sample, big-endian).
struct Plane {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerSample = 1;
    Bytes samples;
};

// A smooth field with flat stretches and textured, noisy parts, like a photograph
// after the camera's processing; seed picks the picture.
Plane PhotoPlane(std::int32_t width, std::int32_t height, std::uint32_t seed);
// The same as 16-bit samples (big-endian), the low byte carrying fine detail.
Plane PhotoPlane16(std::int32_t width, std::int32_t height, std::uint32_t seed);
// 32-bit floats (big-endian) in linear light, from PhotoPlane16's levels.
Plane PhotoPlaneFloat(std::int32_t width, std::int32_t height, std::uint32_t seed);
// Opaque shapes with soft edges on a transparent ground, as a layer's transparency.
Plane ShapePlane(std::int32_t width, std::int32_t height, std::uint32_t seed);
// Every sample the same value.
Plane FlatPlane(std::int32_t width, std::int32_t height, std::uint8_t value);

// One layer channel as the file holds it: compression code, row table, rows.
Bytes LayerChannelData(const Plane& plane, Coding coding);

// Appends the PackBits coding of one row.
void EncodePackBits(std::span<const std::uint8_t> row, Bytes& out);

struct CompositePlan {
    std::uint16_t colorMode = 3;  // file numbering: 2 indexed, 3 RGB, 4 CMYK
    std::uint16_t depth = 8;
    Coding coding = Coding::Raw;
    std::vector<Plane> channels;  // in file order
    Bytes colorModeData;          // 768 palette bytes for indexed
};

struct LayerPlan {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<std::int16_t> channelIds;
    std::vector<Plane> channels;  // the user mask's plane has the mask's size
    // Instead of channels: each channel as the file holds it (LayerChannelData),
    // so that a large document need not hold every plane at once.
    std::vector<Bytes> codedChannels;
    bool hasMask = false;
    std::int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
    std::uint8_t maskDefaultColor = 0;
    std::uint8_t maskFlags = 0;
    Coding coding = Coding::PackBits;
    const char* name = "Layer";
    // Additional-information blocks after the name: a four-character key and its data.
    struct Info {
        const char* key;
        Bytes data;
    };
    std::vector<Info> info;
};

// A whole file: header, colour-mode data, no image resources, the layers (if
// any) and the composite image.
Bytes BuildDocument(const CompositePlan& composite, const std::vector<LayerPlan>& layers);

// The documents the transfer benchmarks read (width and height given).
Bytes RgbDocument(std::int32_t size, Coding coding);
Bytes CmykDocument(std::int32_t size, Coding coding);
Bytes IndexedDocument(std::int32_t size, Coding coding);
Bytes Rgb16Document(std::int32_t size, Coding coding);
// A 32-bit RGB document (raw composite), for the later module.
Bytes Rgb32Document(std::int32_t size);
// A 16-bit RGB document whose one layer, with transparency, covers the canvas
// (its composite flat), for the later module.
Bytes Rgb16LayerDocument(std::int32_t size, Coding coding);
// One RGB layer covering the canvas, with a transparency channel and an enabled
// user mask whose rectangle lies inside the layer (default colour outside).
Bytes MaskedLayerDocument(std::int32_t size);
// layerCount small RGB layers with transparency, each with its own name.
Bytes ManyLayersDocument(std::int32_t layerCount);
// An RGB composite of size x size and layerCount layers covering the canvas,
// each with its own photo-like content and a transparency of soft-edged shapes.
Bytes LayeredPhotoDocument(std::int32_t size, std::int32_t layerCount);
// The same with a layer style ('lfx2' block data) on every `styledEvery`th
// layer from the bottom (the first among them).
Bytes StyledLayeredPhotoDocument(std::int32_t size, std::int32_t layerCount, const Bytes& style,
                                 std::int32_t styledEvery);
// The same at 16 bits: a PackBits composite and layerCount canvas-sized layers
// of 16-bit samples whose channels are coded by `coding` (ZIP with prediction,
// say, as later documents hold them), for the later module.
Bytes LayeredPhoto16Document(std::int32_t size, std::int32_t layerCount, Coding coding);
// An RGB composite of size x size and layerCount one-pixel layers with
// transparency, for timing what grows with the number of layers.
Bytes PixelLayersDocument(std::int32_t size, std::int32_t layerCount);
// An RGB composite of size x size and layerCount empty layer records (no
// rectangle, no channels): the most records a file of its size can hold.
Bytes EmptyLayersDocument(std::int32_t size, std::int32_t layerCount);

}  // namespace bench
