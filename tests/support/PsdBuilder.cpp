/*
 * Builds Photoshop and large documents in memory, numbers high byte first, for tests that need
 * exact control of the bytes. Document::Build appends the sections in file order; the helpers turn
 * resources, layers and planes into byte strings whose sizes are then written before them. The
 * layer section and the layer info inside it get a zero length first, patched once their contents
 * are known. Many counts, lengths and codes take an optional override, so a file can state
 * something other than what it holds. Layer channels and the composite share one coding path, and
 * a Layout gathers offsets along the way.
 */
#include "tests/support/PsdBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "tests/support/PackBitsEncoder.h"

namespace psdtest {

// ---------------------------------------------------------------- appenders

void PutUInt8(Bytes& out, std::uint8_t v) { out.push_back(v); }
// The 4 and 8 byte appenders end up here, so the byte order of the whole file is decided by these
// two lines.
void PutUInt16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void PutUInt32(Bytes& out, std::uint32_t v) {
    PutUInt16(out, static_cast<std::uint16_t>(v >> 16));
    PutUInt16(out, static_cast<std::uint16_t>(v));
}
void PutUInt64(Bytes& out, std::uint64_t v) {
    PutUInt32(out, static_cast<std::uint32_t>(v >> 32));
    PutUInt32(out, static_cast<std::uint32_t>(v));
}
void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void PutChars(Bytes& out, std::string_view chars) { out.insert(out.end(), chars.begin(), chars.end()); }

namespace {

void PutSignature(Bytes& out, const std::array<char, 4>& signature) {
    PutChars(out, std::string_view(signature.data(), signature.size()));
}

// Narrows sizes and file offsets alike. It throws rather than wrap, since a wrapped length would
// give a broken fixture nobody asked for; 0xFFFFFFFF itself still passes.
std::uint32_t Size32(std::uint64_t n) {
    if (n > 0xFFFFFFFFu) throw std::length_error("fixture part larger than 4 GB");
    return static_cast<std::uint32_t>(n);
}

// Overwrites four bytes already in out, high byte first, so at + 4 must not pass its end. Nothing
// is inserted and later offsets stay valid.
void PatchUInt32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A length field of 4 bytes, or 8 when `large`.
void PutLength(Bytes& out, std::uint64_t v, bool large) {
    if (large) {
        PutUInt64(out, v);
    } else {
        PutUInt32(out, Size32(v));
    }
}
// Fills in a field that PutLength reserved. Pass the same `large` as there: 8 bytes patched over a
// 4-byte field would overwrite the data after it.
void PatchLength(Bytes& out, std::size_t at, std::uint64_t v, bool large) {
    if (large) {
        // The upper half goes first, then at moves on to the lower half, which the last line
        // writes for both sizes.
        PatchUInt32(out, at, static_cast<std::uint32_t>(v >> 32));
        at += 4;
    }
    PatchUInt32(out, at, large ? static_cast<std::uint32_t>(v) : Size32(v));
}

bool IsLarge(Version version) { return version == Version::Psb; }
// A version other than 2 is laid out as a Photoshop document, so a header with an invalid version
// number can still be built.
Version VersionOf(const Header& header) { return header.version == 2 ? Version::Psb : Version::Psd; }

std::array<char, 4> Key(std::string_view key) {
    if (key.size() != 4) throw std::invalid_argument("a key has four characters");
    return {key[0], key[1], key[2], key[3]};
}

void PutInfoBlock(Bytes& out, const InfoBlock& block, Version version, bool padded) {
    PutSignature(out, block.signature);
    PutSignature(out, block.key);
    // The block's own choice wins. Otherwise the length takes 8 bytes only when the document is
    // large and the key is on the list in LargeLengthKey.
    const bool large = block.largeLength.value_or(IsLarge(version) &&
                                                  LargeLengthKey(std::string_view(block.key.data(), 4)));
    PutLength(out, block.length ? *block.length : block.data.size(), large);
    PutBytes(out, block.data);
    // The zeros come after the data and are not counted in the length written above. Five bytes of
    // data get 3 zeros; for 8 bytes the outer modulo turns 4 into 0.
    if (padded) out.insert(out.end(), (4 - block.data.size() % 4) % 4, 0);
}

// The number written may differ from the coding really applied, which lets a test label its data
// with another or an unknown code.
std::uint16_t CodeOf(Coding coding, std::optional<std::uint16_t> code) {
    return code ? *code : static_cast<std::uint16_t>(coding);
}

// Rows of raw or PackBits coding (ZIP codes whole images: PlaneRows).
void PutRows(Bytes& out, const Plane& plane, Coding coding, const std::vector<Bytes>& packed) {
    if (coding == Coding::PackBits) {
        for (const Bytes& row : packed) PutBytes(out, row);
        return;
    }
    PutBytes(out, PlaneRows(plane));
}

// One entry per row with its coded size, 4 bytes wide in large documents and 2 in Photoshop
// documents. In the narrow form a longer row throws instead of being cut.
void PutRowTable(Bytes& out, const std::vector<Bytes>& packed, Version version) {
    for (const Bytes& row : packed) {
        if (IsLarge(version)) {
            PutUInt32(out, Size32(row.size()));
            continue;
        }
        if (row.size() > 0xFFFF) throw std::length_error("PackBits row longer than a table entry holds");
        PutUInt16(out, static_cast<std::uint16_t>(row.size()));
    }
}

bool IsZip(Coding coding) { return coding == Coding::Zip || coding == Coding::ZipPredicted; }

// The writer's side of ZipPredicted, on one row as the file stores it.
void PredictRow(std::uint8_t* row, std::size_t width, int bits) {
    if (bits == 16) {
        // Goes from right to left so that the sample on the left is still the original when it is
        // subtracted. The samples 10, 13, 20 become 10, 3, 7; the first one stays as it is.
        for (std::size_t i = width; i-- > 1;) {
            const unsigned v = (unsigned{row[2 * i]} << 8) | row[2 * i + 1];
            const unsigned previous = (unsigned{row[2 * i - 2]} << 8) | row[2 * i - 1];
            // The difference wraps at 16 bits: 5 after 10 is stored as 0xFFFB, and adding it back
            // to 10 modulo 65536 gives 5 again.
            const unsigned delta = (v - previous) & 0xFFFFu;
            row[2 * i] = static_cast<std::uint8_t>(delta >> 8);
            row[2 * i + 1] = static_cast<std::uint8_t>(delta);
        }
        return;
    }
    std::size_t count = width;
    if (bits == 32) {
        Bytes planes(4 * width);
        // Regroups the row by byte position, high bytes first: two samples A and B go from A0 A1
        // A2 A3 B0 B1 B2 B3 to A0 B0 A1 B1 A2 B2 A3 B3.
        for (std::size_t i = 0; i < width; ++i) {
            for (std::size_t k = 0; k < 4; ++k) planes[k * width + i] = row[4 * i + k];
        }
        std::copy(planes.begin(), planes.end(), row);
        count = 4 * width;
    }
    // Byte differences, again from the right. For 32 bits they run over all 4 * width bytes as one
    // row, without starting anew at each group of byte positions.
    for (std::size_t i = count; i-- > 1;) row[i] = static_cast<std::uint8_t>(row[i] - row[i - 1]);
}

// The variable end of a layer record: mask, blending ranges, name, then information blocks.
// trailingRaw replaces all of it, so the other fields handled here have no effect when it is set.
Bytes LayerTrailingData(const Layer& layer, Version version) {
    if (layer.trailingRaw) return *layer.trailingRaw;
    Bytes out;
    if (layer.mask) {
        const LayerMask& m = *layer.mask;
        // 18 is the fixed part written below: four 4-byte sides, the default colour and the flags.
        // The length field does not count itself.
        PutUInt32(out, m.length ? *m.length : Size32(18 + m.afterFlags.size()));
        PutUInt32(out, static_cast<std::uint32_t>(m.top));
        PutUInt32(out, static_cast<std::uint32_t>(m.left));
        PutUInt32(out, static_cast<std::uint32_t>(m.bottom));
        PutUInt32(out, static_cast<std::uint32_t>(m.right));
        PutUInt8(out, m.defaultColor);
        PutUInt8(out, m.flags);
        PutBytes(out, m.afterFlags);
    } else {
        // With no mask the raw bytes take its place. When they are empty this writes a plain zero
        // length, which has to be there for the fields after it to be found.
        PutUInt32(out, Size32(layer.maskRaw.size()));
        PutBytes(out, layer.maskRaw);
    }
    PutUInt32(out, layer.blendLength ? *layer.blendLength : Size32(4 * layer.blendRanges.size()));
    for (const auto& range : layer.blendRanges) PutBytes(out, range);
    // The name's length is a single byte, so a longer name cannot be stored. nameLength changes
    // that byte only, not the characters written.
    if (layer.name.size() > 255) throw std::length_error("layer name longer than 255 characters");
    const std::size_t nameStart = out.size();
    PutUInt8(out, layer.nameLength ? *layer.nameLength : static_cast<std::uint8_t>(layer.name.size()));
    PutChars(out, layer.name);
    // The padding counts the length byte too: "abc" fills 4 bytes and gets none, while "whole"
    // takes 6 and gets 2 zeros.
    if (layer.padName) {
        while ((out.size() - nameStart) % 4 != 0) out.push_back(0);
    }
    PutBytes(out, layer.afterName);
    // Blocks inside a layer are not padded here, unlike the global ones in LayerSectionBody; an
    // odd data size leaves the next block at an odd offset.
    for (const InfoBlock& block : layer.info) PutInfoBlock(out, block, version, false);
    return out;
}

Bytes LayerRecord(const Layer& layer, Version version) {
    Bytes out;
    PutUInt32(out, static_cast<std::uint32_t>(layer.top));
    PutUInt32(out, static_cast<std::uint32_t>(layer.left));
    PutUInt32(out, static_cast<std::uint32_t>(layer.bottom));
    PutUInt32(out, static_cast<std::uint32_t>(layer.right));
    PutUInt16(out, layer.channelCount ? *layer.channelCount : static_cast<std::uint16_t>(layer.channels.size()));
    for (const LayerChannel& channel : layer.channels) {
        PutUInt16(out, static_cast<std::uint16_t>(channel.id));
        // This length covers the whole of channel.data, including the 2-byte coding number at its
        // start. PutLayers writes the data itself later, after the last record.
        PutLength(out, channel.length ? *channel.length : channel.data.size(), IsLarge(version));
    }
    PutSignature(out, layer.blendSignature);
    PutSignature(out, layer.blendKey);
    PutUInt8(out, layer.opacity);
    PutUInt8(out, layer.clipping);
    PutUInt8(out, layer.flags);
    PutUInt8(out, layer.filler);
    const Bytes trailing = LayerTrailingData(layer, version);
    PutUInt32(out, layer.trailingLength ? *layer.trailingLength : Size32(trailing.size()));
    PutBytes(out, trailing);
    return out;
}

// The layer count, the records and the channel data, appended to out; notes
// record and data positions (base is out's offset in the file).
void PutLayers(Bytes& out, const std::vector<Layer>& layers, std::optional<std::int16_t> storedCount,
               Version version, Layout& layout, std::uint32_t base) {
    // A negative stored count keeps its bit pattern: -1 is written as 0xFFFF.
    PutUInt16(out, storedCount ? static_cast<std::uint16_t>(*storedCount) : static_cast<std::uint16_t>(layers.size()));
    // Offsets are base plus the position in out, so they are right only if out's first byte lands
    // at base in the file.
    layout.layerRecordsStart = base + Size32(out.size());
    for (const Layer& layer : layers) {
        layout.recordStarts.push_back(base + Size32(out.size()));
        PutBytes(out, LayerRecord(layer, version));
    }
    layout.layerDataStart = base + Size32(out.size());
    // A second pass, since the records of all layers come before the first channel data. It must
    // keep the order of the first pass, because nothing in the data says which layer it belongs
    // to.
    for (const Layer& layer : layers) {
        layout.channelDataStarts.push_back(base + Size32(out.size()));
        for (const LayerChannel& channel : layer.channels) PutBytes(out, channel.data);
    }
}

// The layer-and-mask section after S; notes record and data positions
// relative to the section's start.
Bytes LayerSectionBody(const LayerSection& section, Version version, Layout& layout, std::uint32_t base) {
    // Raw bytes are taken as they are; the record and data positions in layout then stay unset.
    if (section.raw) return *section.raw;
    Bytes out;
    // Layer info is also written when only global blocks exist, since they come after it. With no
    // layers it then holds just a count of 0, so its length is 2. When nothing is set, the section
    // body is empty.
    const bool writeInfo = section.writeLayerInfo || !section.layers.empty() || section.storedCount ||
                           section.layerInfoLength || !section.globalInfo.empty();
    if (writeInfo) {
        const bool large = IsLarge(version);
        PutLength(out, 0, large);  // I, patched below
        const std::size_t lengthBytes = out.size();
        PutLayers(out, section.layers, section.storedCount, version, layout, base);
        // Evenness is measured from the end of the length field. The zero is added before the
        // patch below, so the length includes it.
        if (section.padLayerInfo && (out.size() - lengthBytes) % 2 != 0) out.push_back(0);
        PatchLength(out, 0, section.layerInfoLength ? *section.layerInfoLength : out.size() - lengthBytes, large);
    }
    PutBytes(out, section.globalMask);
    // Global blocks follow the global mask, so a missing mask needs its zero length here;
    // otherwise a reader would take the first block's signature for that length.
    if (!section.globalInfo.empty() && section.globalMask.empty()) PutUInt32(out, 0);
    for (const InfoBlock& block : section.globalInfo) PutInfoBlock(out, block, version, true);
    return out;
}

Bytes ResourceBlock(const Resource& resource) {
    Bytes out;
    PutSignature(out, resource.signature);
    PutUInt16(out, resource.id);
    PutUInt8(out, resource.nameLength ? *resource.nameLength : static_cast<std::uint8_t>(resource.name.size()));
    PutBytes(out, resource.name);
    // The length byte counts towards the even size: an empty name is 1 byte and gets a zero, a
    // name of one character needs none.
    if (resource.padName && (1 + resource.name.size()) % 2 != 0) out.push_back(0);
    PutUInt32(out, resource.size ? *resource.size : Size32(resource.data.size()));
    PutBytes(out, resource.data);
    // The padding byte is not part of the size written above, so a reader has to round an odd size
    // up to reach the next resource.
    if (resource.padData && resource.data.size() % 2 != 0) out.push_back(0);
    return out;
}

}  // namespace

// ------------------------------------------------------------------ planes

std::size_t Plane::RowByteCount() const {
    // A negative width counts as 0, giving an empty row instead of a huge size from the
    // conversion.
    const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
    // Packed bits round up to whole bytes: 9 pixels take 2 bytes.
    if (bits == 1) return (w + 7) / 8;
    return w * static_cast<std::size_t>(bits / 8);
}

Bytes Plane::RowBytes(std::int32_t y) const {
    // The row must start as zeros, because the 1-bit case only ever sets bits; this also leaves
    // the unused bits at the end of the last byte at 0.
    Bytes row(RowByteCount(), 0);
    for (std::int32_t x = 0; x < width; ++x) {
        const auto ux = static_cast<std::size_t>(x);
        if (bits == 32) {
            // Floats are stored as their bit pattern, high byte first, so 1.0 becomes 3F 80 00 00.
            const auto v = std::bit_cast<std::uint32_t>(FloatAt(x, y));
            for (std::size_t k = 0; k < 4; ++k) row[4 * ux + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
            continue;
        }
        const std::uint16_t v = At(x, y);
        if (bits == 1) {
            // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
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
    // 32 bits is refused because such planes keep their samples in floats (see FloatPlane), and
    // the shift for the mask below would be undefined.
    if (bits != 1 && bits != 8 && bits != 16) throw std::invalid_argument("plane bits must be 1, 8 or 16");
    Plane plane{width, height, bits, {}};
    // Values are cut to the depth, not clamped: at 8 bits, 300 is stored as 44.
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
    // Sums outside the depth wrap through the mask in FromFunction. At 8 bits, base 250 with xStep
    // 1 reaches 255 at x = 5 and 0 at x = 6, and -1 becomes 255.
    return FromFunction(width, height, bits, [=](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(base + x * xStep + y * yStep);
    });
}

Plane Checker(std::int32_t width, std::int32_t height) {
    return FromFunction(width, height, 1, [](std::int32_t x, std::int32_t y) { return (x + y) % 2u; });
}

Plane FloatPlane(std::int32_t width, std::int32_t height, const std::function<float(std::int32_t, std::int32_t)>& value) {
    Plane plane{width, height, 32, {}};
    plane.floats.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) plane.floats.push_back(value(x, y));
    }
    return plane;
}

// Stores a single sample whatever the size, so huge planes cost almost no memory. Code that walks
// values or floats directly has to look at `uniform` first.
Plane UniformPlane(std::int32_t width, std::int32_t height, double value, int bits) {
    if (bits != 1 && bits != 8 && bits != 16 && bits != 32) throw std::invalid_argument("plane bits must be 1, 8, 16 or 32");
    Plane plane{width, height, bits, {}};
    plane.uniform = true;
    if (bits == 32) {
        plane.floats = {static_cast<float>(value)};
    } else {
        // The fraction is dropped and the rest cut to the depth. The value must not be negative
        // here, as converting it to an unsigned integer would be undefined.
        plane.values = {static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & ((1u << bits) - 1))};
    }
    return plane;
}

// ------------------------------------------------------------ channel data

std::vector<Bytes> PackBitsRows(const Plane& plane) {
    // All rows are equal, so row 0 is coded once and copied for the height; a height of 0 or less
    // gives no rows.
    if (plane.uniform) return std::vector<Bytes>(static_cast<std::size_t>(std::max(plane.height, 0)),
                                                 PackBitsEncode(plane.RowBytes(0)));
    std::vector<Bytes> rows;
    rows.reserve(static_cast<std::size_t>(plane.height));
    for (std::int32_t y = 0; y < plane.height; ++y) rows.push_back(PackBitsEncode(plane.RowBytes(y)));
    return rows;
}

Bytes PlaneRows(const Plane& plane, bool predicted) {
    if (predicted && plane.bits == 1) throw std::invalid_argument("1-bit rows have no prediction");
    const std::size_t rowBytes = plane.RowByteCount();
    Bytes out;
    out.reserve(rowBytes * static_cast<std::size_t>(std::max(plane.height, 0)));
    Bytes uniformRow;
    for (std::int32_t y = 0; y < plane.height; ++y) {
        // An ordinary plane builds its row afresh each time round. A uniform one builds it once
        // and reuses it with the prediction already applied, so it is never predicted twice.
        if (!plane.uniform || uniformRow.empty()) {
            uniformRow = plane.RowBytes(y);
            if (predicted) PredictRow(uniformRow.data(), static_cast<std::size_t>(plane.width), plane.bits);
        }
        PutBytes(out, uniformRow);
    }
    return out;
}

Bytes ZlibCompress(std::span<const std::uint8_t> bytes) {
    // compressBound gives the largest size the output can need. compress2 then replaces size with
    // the bytes really used, and the resize below cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib compress failed");
    }
    out.resize(size);
    return out;
}

// A layer channel has the same form as a composite of one plane: coding number, row table if
// PackBits, rows.
Bytes ChannelData(const Plane& plane, Coding coding, std::optional<std::uint16_t> code, Version version) {
    return CompositeData(std::span<const Plane>(&plane, 1), coding, code, version);
}

Bytes CompositeData(std::span<const Plane> channels, Coding coding, std::optional<std::uint16_t> code,
                    Version version) {
    Bytes out;
    PutUInt16(out, CodeOf(coding, code));
    // The rows of all planes are joined and compressed as one stream, not one per channel.
    // Prediction works row by row, so it is done before joining.
    if (IsZip(coding)) {
        Bytes rows;
        for (const Plane& plane : channels) PutBytes(rows, PlaneRows(plane, coding == Coding::ZipPredicted));
        PutBytes(out, ZlibCompress(rows));
        return out;
    }
    // The row tables of all channels stand before the first row, so the coded rows are kept until
    // the second loop. For raw coding the entries stay empty and PutRows ignores them.
    std::vector<std::vector<Bytes>> packed(channels.size());
    if (coding == Coding::PackBits) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            packed[c] = PackBitsRows(channels[c]);
            PutRowTable(out, packed[c], version);
        }
    }
    for (std::size_t c = 0; c < channels.size(); ++c) PutRows(out, channels[c], coding, packed[c]);
    return out;
}

// The length is left unset, so LayerRecord writes the real size of the data.
LayerChannel Channel(std::int16_t id, const Plane& plane, Coding coding, Version version) {
    return LayerChannel{id, ChannelData(plane, coding, {}, version), {}};
}

// data must begin with its own 2-byte coding number, as nothing is added here. A given length is
// what the record states, whatever the data's size.
LayerChannel RawChannel(std::int16_t id, Bytes data, std::optional<std::uint64_t> length) {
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
    // One colour after another, not entry by entry: entry k has its red at k, green at 256 + k and
    // blue at 512 + k.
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
        // The entries all differ, so a wrong index shows up as a wrong colour. Blue wraps at 256:
        // entry 37 is (37, 218, 3), from 259 - 256.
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
    // 16.16 fixed point, rounded to the nearest step: 72 pixels per inch becomes 4718592, or
    // 0x00480000.
    return ResolutionResourceFixed(static_cast<std::int32_t>(std::lround(pixelsPerInch * 65536.0)));
}

Resource GuidesResource(const std::vector<Guide>& guides, std::optional<std::int32_t> count) {
    Resource resource;
    resource.id = kGuidesResourceId;
    PutUInt32(resource.data, 1);    // version
    PutUInt32(resource.data, 576);  // grid cycle, horizontal
    PutUInt32(resource.data, 576);  // grid cycle, vertical
    // Only the stated number changes with count; the guides written below are always the ones
    // given, at 5 bytes each.
    PutUInt32(resource.data, static_cast<std::uint32_t>(count ? *count : static_cast<std::int32_t>(guides.size())));
    for (const Guide& guide : guides) {
        PutUInt32(resource.data, static_cast<std::uint32_t>(guide.position));
        PutUInt8(resource.data, guide.direction);
    }
    return resource;
}

Resource TransparentIndexResource(std::uint16_t index) {
    Resource resource;
    resource.id = kTransparentIndexResourceId;
    PutUInt16(resource.data, index);
    return resource;
}

Resource VersionInfoResource(bool hasRealMergedData) {
    Resource resource;
    resource.id = kVersionInfoResourceId;
    PutUInt32(resource.data, 1);
    PutUInt8(resource.data, hasRealMergedData ? 1 : 0);
    PutUInt32(resource.data, 0);  // writer name: no characters
    PutUInt32(resource.data, 0);  // reader name: no characters
    PutUInt32(resource.data, 1);  // file version
    return resource;
}

Resource ColorProfileResource(Bytes profile) {
    Resource resource;
    resource.id = kColorProfileResourceId;
    resource.data = std::move(profile);
    return resource;
}

// --------------------------------------------- additional-information blocks

bool LargeLengthKey(std::string_view key) {
    static constexpr std::string_view kKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                                 "Alph", "FMsk", "lnk2", "lnk3", "lnkE", "FEid", "FXid",
                                                 "PxSD", "cinf", "extd", "extn", "artd", "pths", "FELS"};
    // PutInfoBlock asks this only for large documents and only when the block does not set
    // largeLength itself. Matching is exact, including case.
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

InfoBlock Block(std::string_view key, Bytes data, std::optional<std::uint64_t> length) {
    InfoBlock block;
    // Key throws unless there are exactly four characters, so a mistyped key fails here instead of
    // shifting the fields after it.
    block.key = Key(key);
    block.data = std::move(data);
    block.length = length;
    return block;
}

// Turns UTF-8 into the big-endian UTF-16 units the block stores. The input should be well-formed:
// only a sequence running past the end is reported.
InfoBlock UnicodeNameBlock(std::string_view utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > utf8.size()) throw std::invalid_argument("cut UTF-8 sequence");
        // The lead byte keeps its payload bits: 5, 4 or 3 for lengths 2, 3 and 4. For C3 A9 this
        // gives 3, and the loop makes it (3 << 6) | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3Fu);
        // Codes above 0xFFFF need two units. U+1F600 leaves 0xF600 after the subtraction, which
        // splits into D83D and DE00.
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    Bytes data;
    // The count is of UTF-16 units, not characters, so a character stored as a pair counts as 2.
    PutUInt32(data, Size32(units.size()));
    for (char16_t unit : units) PutUInt16(data, static_cast<std::uint16_t>(unit));
    return Block("luni", std::move(data));
}

InfoBlock LayerIdBlock(std::uint32_t id) {
    Bytes data;
    PutUInt32(data, id);
    return Block("lyid", std::move(data));
}

InfoBlock GroupBlock(std::uint32_t kind, std::string_view key) {
    Bytes data;
    PutUInt32(data, kind);
    return Block(key, std::move(data));
}

InfoBlock LayersBlock(std::string_view key, const std::vector<Layer>& layers, Version version,
                      std::optional<std::int16_t> storedCount) {
    // The block's place in the file is not known yet, so the positions are noted from base 0 and
    // thrown away. The version must be that of the document the block goes into, as it sets the
    // width of the channel lengths.
    Layout unused;
    Bytes data;
    PutLayers(data, layers, storedCount, version, unused, 0);
    return Block(key, std::move(data));
}

// ---------------------------------------------------------------- document

Bytes Document::Build() const { return Build(nullptr); }

// Nothing is checked against the header: its size, depth and channel count are written as given,
// even when layers or composite disagree. layoutOut may be null.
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
    // Raw bytes replace the list of resources. Either way the size is written from the finished
    // bytes unless resourcesLength overrides it.
    if (resourcesRaw) {
        blocks = *resourcesRaw;
    } else {
        for (const Resource& resource : resources) PutBytes(blocks, ResourceBlock(resource));
    }
    PutUInt32(out, resourcesLength ? *resourcesLength : Size32(blocks.size()));
    PutBytes(out, blocks);

    const Version version = VersionOf(header);
    // Remembers where the length field starts, since its value is known only once the body is
    // built. The body needs the offset after that field, which is why the field is reserved first.
    const std::size_t lengthAt = out.size();
    PutLength(out, 0, IsLarge(version));  // S, patched below
    layout.layerSectionStart = Size32(out.size());
    const Bytes body = LayerSectionBody(layers, version, layout, layout.layerSectionStart);
    PutBytes(out, body);
    const std::uint64_t sectionLength = layers.sectionLength ? *layers.sectionLength : body.size();
    PatchLength(out, lengthAt, sectionLength, IsLarge(version));
    layout.layerSectionLength = static_cast<std::uint32_t>(sectionLength);  // as written, cut to 32 bits
    // Follows the length as written, so with an overridden sectionLength it tells where a reader
    // trusting the field would look, not where the composite really begins, which is right after
    // the body.
    layout.compositeStart = layout.layerSectionStart + layout.layerSectionLength;

    // Raw bytes win over planes. With neither, the section is followed directly by tail.
    if (composite.raw) {
        PutBytes(out, *composite.raw);
    } else if (!composite.channels.empty()) {
        PutBytes(out, CompositeData(composite.channels, composite.coding, composite.code, version));
    }
    PutBytes(out, tail);
    layout.size = Size32(out.size());
    // Filled last, so an exception on the way leaves the caller's Layout as it was.
    if (layoutOut) *layoutOut = std::move(layout);
    return out;
}

Document CompositeDocument(std::uint16_t mode, std::vector<Plane> channels, Coding coding) {
    Document doc;
    doc.header.mode = mode;
    doc.header.channels = static_cast<std::uint16_t>(channels.size());
    // The header takes size and depth from the first plane, so the others should match it. This
    // has to come before the planes are moved into the document below.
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

Document FortyThousandSquareDocument() {
    Document document;
    document.header.version = static_cast<std::uint16_t>(Version::Psb);
    document.header.mode = kRGB;
    document.header.channels = 3;
    document.header.width = document.header.height = 40000;
    // Only a coding number of 1 with no rows behind it. The document has its full 40000 x 40000
    // geometry in a few bytes, but the pixels of the composite and of the layer "whole" cannot be
    // read.
    document.composite.raw = Bytes{0, 1};
    Layer whole;
    whole.bottom = whole.right = 40000;
    whole.channels = {RawChannel(0, {0, 1}), RawChannel(1, {0, 1}), RawChannel(2, {0, 1})};
    whole.name = "whole";
    // Three pixels wide and two high, touching the bottom right corner. Its channels hold complete
    // rows, so real pixels can be read at the far end of the canvas.
    const Layer corner = MakeLayer(39998, 39997, 40000, 40000,
                                   {{0, Gradient(3, 2, 1, 3)}, {1, Fill(3, 2, 5)}, {2, Fill(3, 2, 6)}},
                                   Coding::PackBits, Version::Psb);
    document.layers.layers = {whole, corner};
    return document;
}

// The rectangle and the planes are not compared, so their sizes should agree. version must be the
// document's: it sets the width of the PackBits row table entries here, while LayerRecord later
// uses the document's own version for the channel lengths.
Layer MakeLayer(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                const std::vector<std::pair<std::int16_t, Plane>>& channels, Coding coding, Version version) {
    Layer layer;
    layer.top = top;
    layer.left = left;
    layer.bottom = bottom;
    layer.right = right;
    for (const auto& [id, plane] : channels) layer.channels.push_back(Channel(id, plane, coding, version));
    return layer;
}

}  // namespace psdtest
