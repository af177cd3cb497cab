#include "tests/support/PsdBuilder.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "tests/support/PackBitsEncoder.h"

namespace psdtest {

// ---------------------------------------------------------------- appenders

void PutUInt8(Bytes& out, std::uint8_t v) { out.push_back(v); }
void PutUInt16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void PutUInt32(Bytes& out, std::uint32_t v) {
    PutUInt16(out, static_cast<std::uint16_t>(v >> 16));
    PutUInt16(out, static_cast<std::uint16_t>(v));
}
void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void PutChars(Bytes& out, std::string_view chars) { out.insert(out.end(), chars.begin(), chars.end()); }

namespace {

void PutSignature(Bytes& out, const std::array<char, 4>& signature) {
    PutChars(out, std::string_view(signature.data(), signature.size()));
}

std::uint32_t Size32(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::length_error("fixture part larger than 4 GB");
    return static_cast<std::uint32_t>(n);
}

void PatchUInt32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint16_t CodeOf(Coding coding, std::optional<std::uint16_t> code) {
    return code ? *code : static_cast<std::uint16_t>(coding);
}

void PutRows(Bytes& out, const Plane& plane, Coding coding, const std::vector<Bytes>& packed) {
    for (std::int32_t y = 0; y < plane.height; ++y) {
        if (coding == Coding::PackBits) {
            PutBytes(out, packed[static_cast<std::size_t>(y)]);
        } else {
            PutBytes(out, plane.RowBytes(y));
        }
    }
}

void PutRowTable(Bytes& out, const std::vector<Bytes>& packed) {
    for (const Bytes& row : packed) {
        if (row.size() > 0xFFFF) throw std::length_error("PackBits row longer than a table entry holds");
        PutUInt16(out, static_cast<std::uint16_t>(row.size()));
    }
}

Bytes LayerTrailingData(const Layer& layer) {
    if (layer.trailingRaw) return *layer.trailingRaw;
    Bytes out;
    if (layer.mask) {
        const LayerMask& m = *layer.mask;
        PutUInt32(out, m.length ? *m.length : Size32(18 + m.afterFlags.size()));
        PutUInt32(out, static_cast<std::uint32_t>(m.top));
        PutUInt32(out, static_cast<std::uint32_t>(m.left));
        PutUInt32(out, static_cast<std::uint32_t>(m.bottom));
        PutUInt32(out, static_cast<std::uint32_t>(m.right));
        PutUInt8(out, m.defaultColor);
        PutUInt8(out, m.flags);
        PutBytes(out, m.afterFlags);
    } else {
        PutUInt32(out, Size32(layer.maskRaw.size()));
        PutBytes(out, layer.maskRaw);
    }
    PutUInt32(out, layer.blendLength ? *layer.blendLength : Size32(4 * layer.blendRanges.size()));
    for (const auto& range : layer.blendRanges) PutBytes(out, range);
    if (layer.name.size() > 255) throw std::length_error("layer name longer than 255 characters");
    const std::size_t nameStart = out.size();
    PutUInt8(out, layer.nameLength ? *layer.nameLength : static_cast<std::uint8_t>(layer.name.size()));
    PutChars(out, layer.name);
    if (layer.padName) {
        while ((out.size() - nameStart) % 4 != 0) out.push_back(0);
    }
    PutBytes(out, layer.afterName);
    return out;
}

Bytes LayerRecord(const Layer& layer) {
    Bytes out;
    PutUInt32(out, static_cast<std::uint32_t>(layer.top));
    PutUInt32(out, static_cast<std::uint32_t>(layer.left));
    PutUInt32(out, static_cast<std::uint32_t>(layer.bottom));
    PutUInt32(out, static_cast<std::uint32_t>(layer.right));
    PutUInt16(out, layer.channelCount ? *layer.channelCount : static_cast<std::uint16_t>(layer.channels.size()));
    for (const LayerChannel& channel : layer.channels) {
        PutUInt16(out, static_cast<std::uint16_t>(channel.id));
        PutUInt32(out, channel.length ? *channel.length : Size32(channel.data.size()));
    }
    PutSignature(out, layer.blendSignature);
    PutSignature(out, layer.blendKey);
    PutUInt8(out, layer.opacity);
    PutUInt8(out, layer.clipping);
    PutUInt8(out, layer.flags);
    PutUInt8(out, layer.filler);
    const Bytes trailing = LayerTrailingData(layer);
    PutUInt32(out, layer.trailingLength ? *layer.trailingLength : Size32(trailing.size()));
    PutBytes(out, trailing);
    return out;
}

// The layer-and-mask section after S; notes record and data positions
// relative to the section's start.
Bytes LayerSectionBody(const LayerSection& section, Layout& layout, std::uint32_t base) {
    if (section.raw) return *section.raw;
    Bytes out;
    const bool writeInfo = section.writeLayerInfo || !section.layers.empty() || section.storedCount ||
                           section.layerInfoLength;
    if (writeInfo) {
        PutUInt32(out, 0);  // I, patched below
        PutUInt16(out, section.storedCount ? static_cast<std::uint16_t>(*section.storedCount)
                                           : static_cast<std::uint16_t>(section.layers.size()));
        layout.layerRecordsStart = base + Size32(out.size());
        for (const Layer& layer : section.layers) {
            layout.recordStarts.push_back(base + Size32(out.size()));
            PutBytes(out, LayerRecord(layer));
        }
        layout.layerDataStart = base + Size32(out.size());
        for (const Layer& layer : section.layers) {
            layout.channelDataStarts.push_back(base + Size32(out.size()));
            for (const LayerChannel& channel : layer.channels) PutBytes(out, channel.data);
        }
        if (section.padLayerInfo && (out.size() - 4) % 2 != 0) out.push_back(0);
        PatchUInt32(out, 0, section.layerInfoLength ? *section.layerInfoLength : Size32(out.size() - 4));
    }
    PutBytes(out, section.globalMask);
    return out;
}

Bytes ResourceBlock(const Resource& resource) {
    Bytes out;
    PutSignature(out, resource.signature);
    PutUInt16(out, resource.id);
    PutUInt8(out, resource.nameLength ? *resource.nameLength : static_cast<std::uint8_t>(resource.name.size()));
    PutBytes(out, resource.name);
    if (resource.padName && (1 + resource.name.size()) % 2 != 0) out.push_back(0);
    PutUInt32(out, resource.size ? *resource.size : Size32(resource.data.size()));
    PutBytes(out, resource.data);
    if (resource.padData && resource.data.size() % 2 != 0) out.push_back(0);
    return out;
}

}  // namespace

// ------------------------------------------------------------------ planes

std::size_t Plane::RowByteCount() const {
    const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
    if (bits == 1) return (w + 7) / 8;
    return bits == 16 ? 2 * w : w;
}

Bytes Plane::RowBytes(std::int32_t y) const {
    Bytes row(RowByteCount(), 0);
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint16_t v = At(x, y);
        const auto ux = static_cast<std::size_t>(x);
        if (bits == 1) {
            if (v & 1) row[ux / 8] |= static_cast<std::uint8_t>(0x80 >> (ux % 8));
        } else if (bits == 16) {
            row[2 * ux] = static_cast<std::uint8_t>(v >> 8);
            row[2 * ux + 1] = static_cast<std::uint8_t>(v);
        } else {
            row[ux] = static_cast<std::uint8_t>(v);
        }
    }
    return row;
}

Plane FromFunction(std::int32_t width, std::int32_t height, int bits,
                   const std::function<std::uint32_t(std::int32_t, std::int32_t)>& value) {
    if (bits != 1 && bits != 8 && bits != 16) throw std::invalid_argument("plane bits must be 1, 8 or 16");
    Plane plane{width, height, bits, {}};
    const std::uint32_t mask = (1u << bits) - 1;
    plane.values.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) plane.values.push_back(static_cast<std::uint16_t>(value(x, y) & mask));
    }
    return plane;
}

Plane Fill(std::int32_t width, std::int32_t height, std::uint16_t value, int bits) {
    return FromFunction(width, height, bits, [value](std::int32_t, std::int32_t) { return value; });
}

Plane Gradient(std::int32_t width, std::int32_t height, std::int32_t xStep, std::int32_t yStep, std::int32_t base,
               int bits) {
    return FromFunction(width, height, bits, [=](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(base + x * xStep + y * yStep);
    });
}

Plane Checker(std::int32_t width, std::int32_t height) {
    return FromFunction(width, height, 1, [](std::int32_t x, std::int32_t y) { return (x + y) % 2u; });
}

// ------------------------------------------------------------ channel data

std::vector<Bytes> PackBitsRows(const Plane& plane) {
    std::vector<Bytes> rows;
    rows.reserve(static_cast<std::size_t>(plane.height));
    for (std::int32_t y = 0; y < plane.height; ++y) rows.push_back(PackBitsEncode(plane.RowBytes(y)));
    return rows;
}

Bytes ChannelData(const Plane& plane, Coding coding, std::optional<std::uint16_t> code) {
    Bytes out;
    PutUInt16(out, CodeOf(coding, code));
    std::vector<Bytes> packed;
    if (coding == Coding::PackBits) {
        packed = PackBitsRows(plane);
        PutRowTable(out, packed);
    }
    PutRows(out, plane, coding, packed);
    return out;
}

Bytes CompositeData(std::span<const Plane> channels, Coding coding, std::optional<std::uint16_t> code) {
    Bytes out;
    PutUInt16(out, CodeOf(coding, code));
    std::vector<std::vector<Bytes>> packed(channels.size());
    if (coding == Coding::PackBits) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            packed[c] = PackBitsRows(channels[c]);
            PutRowTable(out, packed[c]);
        }
    }
    for (std::size_t c = 0; c < channels.size(); ++c) PutRows(out, channels[c], coding, packed[c]);
    return out;
}

LayerChannel Channel(std::int16_t id, const Plane& plane, Coding coding) {
    return LayerChannel{id, ChannelData(plane, coding), {}};
}

LayerChannel RawChannel(std::int16_t id, Bytes data, std::optional<std::uint32_t> length) {
    return LayerChannel{id, std::move(data), length};
}

LayerMask Mask(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
               std::uint8_t defaultColor, std::uint8_t flags) {
    LayerMask mask;
    mask.top = top;
    mask.left = left;
    mask.bottom = bottom;
    mask.right = right;
    mask.defaultColor = defaultColor;
    mask.flags = flags;
    return mask;
}

// ------------------------------------------------------------- colour mode

Bytes PalettePlanes(const std::array<Rgb, 256>& entries) {
    Bytes out(768);
    for (std::size_t k = 0; k < 256; ++k) {
        out[k] = entries[k].red;
        out[256 + k] = entries[k].green;
        out[512 + k] = entries[k].blue;
    }
    return out;
}

std::array<Rgb, 256> TestPalette() {
    std::array<Rgb, 256> entries{};
    for (std::size_t k = 0; k < 256; ++k) {
        entries[k] = Rgb{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                         static_cast<std::uint8_t>(k * 7)};
    }
    return entries;
}

// --------------------------------------------------------------- resources

Resource ResolutionResourceFixed(std::int32_t fixed16_16) {
    Resource resource;
    resource.id = kResolutionResourceId;
    const auto fixed = static_cast<std::uint32_t>(fixed16_16);
    PutUInt32(resource.data, fixed);  // horizontal resolution
    PutUInt16(resource.data, 1);      // pixels per inch
    PutUInt16(resource.data, 1);      // width unit: inches
    PutUInt32(resource.data, fixed);  // vertical resolution
    PutUInt16(resource.data, 1);
    PutUInt16(resource.data, 1);
    return resource;
}

Resource ResolutionResource(double pixelsPerInch) {
    return ResolutionResourceFixed(static_cast<std::int32_t>(std::lround(pixelsPerInch * 65536.0)));
}

Resource GuidesResource(const std::vector<Guide>& guides, std::optional<std::int32_t> count) {
    Resource resource;
    resource.id = kGuidesResourceId;
    PutUInt32(resource.data, 1);    // version
    PutUInt32(resource.data, 576);  // grid cycle, horizontal
    PutUInt32(resource.data, 576);  // grid cycle, vertical
    PutUInt32(resource.data, static_cast<std::uint32_t>(count ? *count : static_cast<std::int32_t>(guides.size())));
    for (const Guide& guide : guides) {
        PutUInt32(resource.data, static_cast<std::uint32_t>(guide.position));
        PutUInt8(resource.data, guide.direction);
    }
    return resource;
}

// ---------------------------------------------------------------- document

Bytes Document::Build() const { return Build(nullptr); }

Bytes Document::Build(Layout* layoutOut) const {
    Layout layout;
    Bytes out;
    PutSignature(out, header.signature);
    PutUInt16(out, header.version);
    PutBytes(out, header.reserved);
    PutUInt16(out, header.channels);
    PutUInt32(out, header.height);
    PutUInt32(out, header.width);
    PutUInt16(out, header.depth);
    PutUInt16(out, header.mode);

    layout.colorModeStart = Size32(out.size());
    PutUInt32(out, colorModeLength ? *colorModeLength : Size32(colorModeData.size()));
    PutBytes(out, colorModeData);

    layout.resourcesStart = Size32(out.size());
    Bytes blocks;
    if (resourcesRaw) {
        blocks = *resourcesRaw;
    } else {
        for (const Resource& resource : resources) PutBytes(blocks, ResourceBlock(resource));
    }
    PutUInt32(out, resourcesLength ? *resourcesLength : Size32(blocks.size()));
    PutBytes(out, blocks);

    const std::size_t lengthAt = out.size();
    PutUInt32(out, 0);  // S, patched below
    layout.layerSectionStart = Size32(out.size());
    const Bytes body = LayerSectionBody(layers, layout, layout.layerSectionStart);
    PutBytes(out, body);
    layout.layerSectionLength = layers.sectionLength ? *layers.sectionLength : Size32(body.size());
    PatchUInt32(out, lengthAt, layout.layerSectionLength);
    layout.compositeStart = layout.layerSectionStart + layout.layerSectionLength;

    if (composite.raw) {
        PutBytes(out, *composite.raw);
    } else if (!composite.channels.empty()) {
        PutBytes(out, CompositeData(composite.channels, composite.coding, composite.code));
    }
    PutBytes(out, tail);
    layout.size = Size32(out.size());
    if (layoutOut) *layoutOut = std::move(layout);
    return out;
}

Document CompositeDocument(std::uint16_t mode, std::vector<Plane> channels, Coding coding) {
    Document doc;
    doc.header.mode = mode;
    doc.header.channels = static_cast<std::uint16_t>(channels.size());
    if (!channels.empty()) {
        doc.header.width = static_cast<std::uint32_t>(channels.front().width);
        doc.header.height = static_cast<std::uint32_t>(channels.front().height);
        doc.header.depth = static_cast<std::uint16_t>(channels.front().bits);
    }
    if (mode == kIndexed) doc.colorModeData = PalettePlanes(TestPalette());
    doc.composite.coding = coding;
    doc.composite.channels = std::move(channels);
    return doc;
}

Layer MakeLayer(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                const std::vector<std::pair<std::int16_t, Plane>>& channels, Coding coding) {
    Layer layer;
    layer.top = top;
    layer.left = left;
    layer.bottom = bottom;
    layer.right = right;
    for (const auto& [id, plane] : channels) layer.channels.push_back(Channel(id, plane, coding));
    return layer;
}

}  // namespace psdtest
