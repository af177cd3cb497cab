// The tool's own bounded walk over a document's sections, used only to put a
// refusal into words: where each section lies, each layer channel's
// compression code and place, and the first section or channel that runs past
// the end of the file. It never reads pixels and trusts no length: every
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

struct FileLayout {
    std::uint64_t fileSize = 0;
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

// "ZIP-compressed" for 2, "ZIP-compressed with prediction" for 3, "compression 7" otherwise.
std::string CompressionName(std::uint16_t code);
bool CompressionSupported(std::uint16_t code);  // 0 raw, 1 PackBits

}  // namespace psd30
