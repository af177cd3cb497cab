#include "cli/report/RefusalWords.h"

#include <cstdio>

#include "cli/FileLayout.h"
#include "cli/report/ResultText.h"

namespace psd30 {
namespace {

// The module keeps an image in blocks it asks the host for, and a block's size
// is a signed 32-bit count: the limit a large image meets first.
constexpr std::uint64_t kLargestHostBlock = (std::uint64_t{1} << 31) - 1;

std::string Gibibytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GiB",
                  static_cast<double>(bytes) / static_cast<double>(std::uint64_t{1} << 30));
    return text;
}

std::string TruncationWords(const Truncation& truncation, std::uint64_t fileSize) {
    return "truncated: " + truncation.part + " (from byte " + std::to_string(truncation.offset) + ") ends at byte " +
           std::to_string(truncation.end) + ", past the end of the file at " + std::to_string(fileSize);
}

// "ZIP-compressed channel (compression 2) in layer 3".
std::optional<std::string> UnsupportedCompression(const FileLayout& layout, std::int32_t id, bool zipRefused = true) {
    const auto supported = [zipRefused](std::uint16_t code) {
        return CompressionSupported(code) || (!zipRefused && (code == 2 || code == 3));
    };
    if (id < 0) {
        if (!layout.compositeCompression || supported(*layout.compositeCompression)) return std::nullopt;
        const std::uint16_t code = *layout.compositeCompression;
        return code <= 3 ? CompressionName(code) + " composite image (compression " + std::to_string(code) + ")"
                         : "composite image of unknown compression " + std::to_string(code);
    }
    if (static_cast<std::size_t>(id) >= layout.layers.size()) return std::nullopt;
    for (const LayoutChannel& channel : layout.layers[static_cast<std::size_t>(id)].channels) {
        if (!channel.compression || supported(*channel.compression)) continue;
        const std::uint16_t code = *channel.compression;
        return (code <= 3 ? CompressionName(code) + " channel (compression " + std::to_string(code) + ")"
                          : "channel of unknown compression " + std::to_string(code)) +
               " in layer " + std::to_string(id);
    }
    return std::nullopt;
}

// The bytes an image takes at once: as Begin told, else from the header or the layer's bounds.
std::uint64_t ImageBytes(std::int32_t id, const DocumentReport& report, const hostkit::ImportedImage& image) {
    if (image.beginFormat && image.beginFormat->rowBytes > 0 && image.beginFormat->height > 0) {
        return static_cast<std::uint64_t>(image.beginFormat->rowBytes) *
               static_cast<std::uint64_t>(image.beginFormat->height);
    }
    if (!report.header) return 0;
    const std::uint64_t sampleBytes = report.header->depth == 16 ? 2 : 1;
    if (id < 0) {
        return std::uint64_t{report.header->width} * report.header->height * report.header->channels * sampleBytes;
    }
    if (static_cast<std::size_t>(id) >= report.layers.size()) return 0;
    const LayerDescription& layer = report.layers[static_cast<std::size_t>(id)];
    if (!layer.bounds || !layer.channels) return 0;
    const std::int64_t width = std::int64_t{layer.bounds->right} - layer.bounds->left;
    const std::int64_t height = std::int64_t{layer.bounds->bottom} - layer.bounds->top;
    if (width <= 0 || height <= 0 || *layer.channels <= 0) return 0;
    return static_cast<std::uint64_t>(width * height) * static_cast<std::uint64_t>(*layer.channels) * sampleBytes;
}

}  // namespace

FileLayout LayoutOf(const DocumentSource& source) {
    return source.FromMemory() ? ReadFileLayout(source.Bytes()) : ReadFileLayout(source.path);
}

std::string RefusalWords::ImageFailure(std::int32_t id, KroResult result, const hostkit::ImportedImage& image) const {
    if (result == kKroErr_BadFormat) {
        if (const std::optional<std::string> compression = UnsupportedCompression(LayoutOf(source_), id)) {
            return *compression + " is not supported";
        }
    }
    if (result == kKroErr_ReadFailed) {
        const FileLayout layout = LayoutOf(source_);
        if (const std::optional<Truncation> cut = layout.TruncationOf(id))
            return TruncationWords(*cut, layout.fileSize);
    }
    if (result == kKroErr_OutOfMemory) {
        const std::uint64_t bytes = ImageBytes(id, report_, image);
        if (bytes > kLargestHostBlock) {
            return "the image needs " + Gibibytes(bytes) + "; one block of the host interface holds at most 2 GiB";
        }
    }
    return ImageFailureWords(result);
}

std::vector<std::string> PixelDataWarnings(const DocumentSource& source, const DocumentReport& report,
                                           bool moduleRefusesZip) {
    std::vector<std::string> warnings;
    const FileLayout layout = LayoutOf(source);
    for (std::int32_t id = -1; id < static_cast<std::int32_t>(report.layers.size()); ++id) {
        if (const std::optional<std::string> compression = UnsupportedCompression(layout, id, moduleRefusesZip)) {
            warnings.push_back(*compression + " is not supported");
        }
    }
    return warnings;
}

std::string DocumentFailureWords(const DocumentSource& source, const DocumentReport& report) {
    const std::string reason = report.FailureReason();
    if (report.unopenable || report.createResult != kKroOk || !report.header || !report.header->IsPhotoshop30()) {
        return reason;
    }
    const FileLayout layout = LayoutOf(source);
    if (!layout.truncation) return reason;
    const std::string truncation = TruncationWords(*layout.truncation, layout.fileSize);
    return report.attachResult == kKroErr_ReadFailed ? truncation : reason + " (" + truncation + ")";
}

}  // namespace psd30
