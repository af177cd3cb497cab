#include "cli/FileLayout.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace psd30 {
namespace {

constexpr std::uint64_t kHeaderBytes = 26;
constexpr std::uint64_t kChannelEntryBytes = 6;
constexpr std::int32_t kMostLayers = 4096;

// Reads at an offset, from a file or from memory; false past the end.
class ByteSource {
public:
    using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;
    ByteSource(std::uint64_t size, ReadAt read) : size_(size), read_(std::move(read)) {}

    std::uint64_t size() const { return size_; }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const { return Number(offset, 4); }
    std::optional<std::uint16_t> U16(std::uint64_t offset) const {
        const std::optional<std::uint32_t> value = Number(offset, 2);
        return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
    }

private:
    std::optional<std::uint32_t> Number(std::uint64_t offset, std::size_t count) const {
        if (offset > size_ || size_ - offset < count) return std::nullopt;
        std::uint8_t bytes[4] = {};
        if (!read_(offset, bytes, count)) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
        return value;
    }

    std::uint64_t size_;
    ReadAt read_;
};

// "channel 0", "transparency channel", "user mask channel".
std::string ChannelName(std::int16_t id) {
    if (id == -1) return "transparency channel";
    if (id == -2) return "user mask channel";
    return "channel " + std::to_string(id);
}

class Walker {
public:
    explicit Walker(const ByteSource& source) : source_(source) { layout_.fileSize = source.size(); }

    FileLayout Walk() {
        std::uint64_t at = kHeaderBytes;
        if (!Within("the file header", 0, kHeaderBytes)) return layout_;
        for (const char* section : {"the colour mode data", "the image resources"}) {
            if (!LengthSection(section, at)) return layout_;
        }
        const std::optional<std::uint32_t> layerAndMask = source_.U32(at);
        if (!layerAndMask) {
            Truncated("the length of the layer and mask section", at, at + 4);
            return layout_;
        }
        const std::uint64_t compositeAt = at + 4 + *layerAndMask;
        // Walked on when cut short, so that each layer's own cut channel can be named.
        const bool whole = Within("the layer and mask section", at, compositeAt);
        if (*layerAndMask >= 4) Layers(at + 4);
        if (!whole) return layout_;
        layout_.compositeOffset = compositeAt;
        layout_.compositeCompression = source_.U16(compositeAt);
        if (!layout_.compositeCompression) {
            Truncated("the composite image", compositeAt, compositeAt + 2);
            return layout_;
        }
        layout_.compositeEnd = CompositeEnd(compositeAt, *layout_.compositeCompression);
        if (layout_.compositeEnd) Within("the composite image", compositeAt, *layout_.compositeEnd);
        return layout_;
    }

private:
    // Raw: every sample; PackBits: the row length table and the rows it counts.
    std::optional<std::uint64_t> CompositeEnd(std::uint64_t at, std::uint16_t compression) {
        const std::optional<std::uint32_t> height = source_.U32(14), width = source_.U32(18);
        const std::optional<std::uint16_t> channels = source_.U16(12), depth = source_.U16(22);
        if (!height || !width || !channels || !depth) return std::nullopt;
        const std::uint64_t rowBytes =
            *depth == 1 ? (std::uint64_t{*width} + 7) / 8 : std::uint64_t{*width} * (*depth / 8);
        const std::uint64_t rows = std::uint64_t{*height} * *channels;
        if (compression == 0) return at + 2 + rows * rowBytes;
        if (compression != 1) return std::nullopt;
        const std::uint64_t table = at + 2;
        if (!Within("the row lengths of the composite image", at, table + rows * 2)) return std::nullopt;
        std::uint64_t end = table + rows * 2;
        for (std::uint64_t row = 0; row < rows; ++row) end += *source_.U16(table + row * 2);
        return end;
    }

    bool Within(const std::string& part, std::uint64_t offset, std::uint64_t end) {
        if (end <= source_.size()) return true;
        Truncated(part, offset, end);
        return false;
    }

    void Truncated(const std::string& part, std::uint64_t offset, std::uint64_t end) {
        if (!layout_.truncation) layout_.truncation = Truncation{part, offset, end};
    }

    // A section of a 4-byte length and that many bytes; at moves past it.
    bool LengthSection(const std::string& part, std::uint64_t& at) {
        const std::optional<std::uint32_t> length = source_.U32(at);
        if (!length) {
            Truncated("the length of " + part, at, at + 4);
            return false;
        }
        const std::uint64_t end = at + 4 + *length;
        if (!Within(part, at, end)) return false;
        at = end;
        return true;
    }

    void Layers(std::uint64_t at) {
        const std::optional<std::uint32_t> infoLength = source_.U32(at);
        if (!infoLength || *infoLength < 2) return;
        Within("the layer info", at, at + 4 + *infoLength);
        const std::optional<std::uint16_t> rawCount = source_.U16(at + 4);
        if (!rawCount) return;
        const std::int32_t count = std::abs(static_cast<std::int16_t>(*rawCount));
        if (count > kMostLayers) return;
        std::uint64_t record = at + 6;
        for (std::int32_t i = 0; i < count; ++i) {
            if (!Record(i, record)) return;
        }
        std::uint64_t data = record;
        for (std::size_t i = 0; i < layout_.layers.size(); ++i) {
            for (LayoutChannel& channel : layout_.layers[i].channels) {
                channel.offset = data;
                channel.compression = channel.length >= 2 ? source_.U16(data) : std::nullopt;
                const std::string part = "layer " + std::to_string(i) + "'s " + ChannelName(channel.id);
                Within(part, data, data + channel.length);
                data += channel.length;
            }
        }
    }

    bool Record(std::int32_t index, std::uint64_t& at) {
        const std::string part = "layer " + std::to_string(index) + "'s record";
        LayoutLayer layer;
        std::int32_t* edges[] = {&layer.top, &layer.left, &layer.bottom, &layer.right};
        for (std::int32_t* edge : edges) {
            const std::optional<std::uint32_t> value = source_.U32(at);
            if (!value) {
                Truncated(part, at, at + 4);
                return false;
            }
            *edge = static_cast<std::int32_t>(*value);
            at += 4;
        }
        const std::optional<std::uint16_t> channels = source_.U16(at);
        if (!channels || !Within(part, at, at + 2 + *channels * kChannelEntryBytes + 16)) return false;
        at += 2;
        for (std::uint16_t c = 0; c < *channels; ++c, at += kChannelEntryBytes) {
            LayoutChannel channel;
            channel.id = static_cast<std::int16_t>(*source_.U16(at));
            channel.length = *source_.U32(at + 2);
            layer.channels.push_back(channel);
        }
        at += 12;  // blend signature and key, opacity, clipping, flags, filler
        const std::optional<std::uint32_t> extra = source_.U32(at);
        if (!extra || !Within(part, at, at + 4 + *extra)) return false;
        at += 4 + *extra;
        layout_.layers.push_back(std::move(layer));
        return true;
    }

    const ByteSource& source_;
    FileLayout layout_;
};

}  // namespace

FileLayout ReadFileLayout(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!file || error) return FileLayout{};
    const ByteSource source(size, [&file](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count)));
    });
    return Walker(source).Walk();
}

FileLayout ReadFileLayout(std::span<const std::uint8_t> bytes) {
    const ByteSource source(bytes.size(), [bytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into);
        return true;
    });
    return Walker(source).Walk();
}

std::optional<Truncation> FileLayout::TruncationOf(std::int32_t id) const {
    if (id < 0) {
        if (compositeOffset && compositeEnd && *compositeEnd > fileSize) {
            return Truncation{"the composite image", *compositeOffset, *compositeEnd};
        }
        return truncation;
    }
    if (static_cast<std::size_t>(id) < layers.size()) {
        for (const LayoutChannel& channel : layers[static_cast<std::size_t>(id)].channels) {
            if (channel.offset + channel.length > fileSize) {
                return Truncation{"layer " + std::to_string(id) + "'s " + ChannelName(channel.id), channel.offset,
                                  channel.offset + channel.length};
            }
        }
    }
    return truncation;
}

std::string CompressionName(std::uint16_t code) {
    if (code == 2) return "ZIP-compressed";
    if (code == 3) return "ZIP-compressed (with prediction)";
    return "compression " + std::to_string(code);
}

bool CompressionSupported(std::uint16_t code) { return code <= 1; }

}  // namespace psd30
