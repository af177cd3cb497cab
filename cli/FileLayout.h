// The tool's own bounded walk over a document's sections, used only to put a
// refusal into words and to say what a file needs beyond Photoshop 3.0:
// where each section lies, each layer channel's compression code and place,
// and the first section or channel that runs past the end of the file. It never reads pixels and trusts no length: every
// offset is checked against the file's size before it is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace psd30 {

struct LayoutChannel {
    std::int16_t id = 0;
    std::uint64_t offset = 0;                  // of the compression code
    std::uint64_t length = 0;                  // as the layer record declares it
    std::optional<std::uint16_t> compression;  // when the file holds it
};

struct LayoutLayer {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<LayoutChannel> channels;
};

// A part of the file that ends past the end of the file.
struct Truncation {
    std::string part;  // "the image resources", "layer 3's channel 0"
    std::uint64_t offset = 0;
    std::uint64_t end = 0;  // where the part says it ends
};

// What the file uses that the Photoshop 3.0 format does not have.
struct LaterFeatures {
    bool largeDocument = false;       // version 2 (PSB)
    bool floatSamples = false;        // 32 bits per channel
    bool lab = false;                 // colour mode 9
    bool multichannel = false;        // colour mode 7
    bool zip = false;                 // a channel of compression 2
    bool zipPredicted = false;        // a channel of compression 3
    std::string layerBlock;           // "Lr16", "Lr32" or "Layr" when the layers come from that block
    bool mergedTransparency = false;  // a negative layer count, or a Mtrn, Mt16 or Mt32 block
    bool transparentIndex = false;    // an indexed document's transparent colour (resource 1047)
};

struct FileLayout {
    std::uint64_t fileSize = 0;
    LaterFeatures features;
    std::vector<LayoutLayer> layers;
    std::optional<std::uint64_t> compositeOffset;
    std::optional<std::uint16_t> compositeCompression;
    std::optional<std::uint64_t> compositeEnd;  // where its data ends (raw or PackBits)
    std::optional<Truncation> truncation;       // the first part that runs past the end

    // The part of image id (-1 the composite) that runs past the end of the file.
    std::optional<Truncation> TruncationOf(std::int32_t id) const;
};

FileLayout ReadFileLayout(const std::filesystem::path& path);
FileLayout ReadFileLayout(std::span<const std::uint8_t> bytes);

// Words for what the file needs beyond Photoshop 3.0, in file order:
// {"PSB", "16-bit layers in Lr16", "ZIP-compressed channels"}; empty for a 3.0 file.
std::vector<std::string> NeededFeatures(const FileLayout& layout);

// "ZIP-compressed" for 2, "ZIP-compressed with prediction" for 3, "compression 7" otherwise.
std::string CompressionName(std::uint16_t code);
bool CompressionSupported(std::uint16_t code);  // 0 raw, 1 PackBits

}  // namespace psd30
