/*
 * Builds complete Photoshop files in memory from seeded pseudo-random pictures, so that the same
 * arguments give the same bytes on every run. The plane makers produce big-endian samples, the
 * document functions gather them into a CompositePlan and LayerPlans, and BuildDocument writes
 * header, colour-mode data, layers and composite in file order. Code compresses planes for both
 * layer channels and the composite, which differ only in where the compression code and row
 * lengths go. Sections whose length is not known in advance are written with a zero length that is
 * patched once their content stands.
 */
#include "bench/BenchDocuments.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace bench {
namespace {

// Small, fast, deterministic generator (xorshift32); never 0 once seeded.
class Random {
public:
    // The multiplier is odd, so neighbouring seeds such as 1, 2 and 3 spread to distinct, distant
    // states. Zero must be avoided because the shifts and xors in Next() map it to itself, and the
    // generator would then return zeros for ever.
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
        if (state_ == 0) state_ = 1;
    }
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::uint8_t NextByte() { return static_cast<std::uint8_t>(Next() >> 24); }

private:
    std::uint32_t state_;
};

// Random values on a coarse lattice, read back with bilinear interpolation: a
// smooth field whose features are about `spacing` pixels wide.
class SmoothField {
public:
    // Two lattice points beyond width / spacing leave a right and a lower neighbour for the last
    // pixel: 1000 pixels at spacing 256 give 5 columns, and x = 999 reads columns 3 and 4. The
    // lattice size uses columns_ and rows_, so those members must stay declared before lattice_.
    // Filling it advances the shared generator, so the order in which fields are constructed is
    // part of the picture.
    SmoothField(std::int32_t width, std::int32_t height, std::int32_t spacing, Random& random)
        : spacing_(spacing), columns_(width / spacing + 2), rows_(height / spacing + 2),
          lattice_(static_cast<std::size_t>(columns_) * rows_) {
        for (float& v : lattice_) v = random.NextByte();
    }

    // Fills one row of the field, values 0 to 255.
    void Row(std::int32_t y, std::span<float> out) const {
        // The weights fx and fy lie in [0, 1), so each result is a mean of four lattice values and
        // stays within 0 to 255. With spacing 12, y = 30 lies halfway between lattice rows 2 and
        // 3.
        const float fy = static_cast<float>(y % spacing_) / spacing_;
        const float* top = &lattice_[static_cast<std::size_t>(y / spacing_) * columns_];
        const float* bottom = top + columns_;
        for (std::size_t x = 0; x < out.size(); ++x) {
            const std::size_t cx = x / spacing_;
            const float fx = static_cast<float>(x % spacing_) / spacing_;
            const float upper = top[cx] + (top[cx + 1] - top[cx]) * fx;
            const float lower = bottom[cx] + (bottom[cx + 1] - bottom[cx]) * fx;
            out[x] = upper + (lower - upper) * fy;
        }
    }

private:
    std::int32_t spacing_;
    std::int32_t columns_;
    std::int32_t rows_;
    std::vector<float> lattice_;
};

// Clamps first, since converting an out-of-range float to a byte is undefined; the fraction is
// then dropped, so 254.9 gives 254.
std::uint8_t ClampByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// Writes big-endian, as the format wants, and keeps only the low 16 bits of v.
void PutUInt16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void PutUInt32(Bytes& out, std::uint32_t v) {
    PutUInt16(out, v >> 16);
    PutUInt16(out, v & 0xFFFF);
}
void PutText(Bytes& out, std::string_view text) {
    for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}
// Overwrites four bytes already in the buffer, so a placeholder must have been written at that
// offset before.
void PatchUInt32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::size_t RowBytes(const Plane& plane) {
    return static_cast<std::size_t>(plane.width) * plane.bytesPerSample;
}
std::span<const std::uint8_t> PlaneRow(const Plane& plane, std::int32_t y) {
    return {plane.samples.data() + y * RowBytes(plane), RowBytes(plane)};
}

// The coded rows of one plane and their byte counts.
struct CodedPlane {
    std::vector<std::uint16_t> rowLengths;
    Bytes data;
};

// 16-bit rows delta-coded (each big-endian value minus the one before it,
// modulo 65536), then zlib's compression of them all.
Bytes ZipPredictedRows(const Plane& plane) {
    // Works on a copy, as the differences replace the samples in place.
    Bytes rows = plane.samples;
    const std::size_t rowBytes = RowBytes(plane);
    for (std::int32_t y = 0; y < plane.height; ++y) {
        std::uint8_t* row = rows.data() + static_cast<std::size_t>(y) * rowBytes;
        // Runs from the last sample down to the second, so the left neighbour is still an original
        // value when it is subtracted; going forwards would subtract differences. The first sample
        // of a row stays as it is. Samples 0x0100, 0x0102, 0x00FF become 0x0100, 0x0002, 0xFDFD,
        // the last one wrapping modulo 65536.
        for (std::size_t i = rowBytes / 2; i-- > 1;) {
            const unsigned value = (unsigned{row[2 * i]} << 8 | row[2 * i + 1]) - (unsigned{row[2 * i - 2]} << 8 | row[2 * i - 1]);
            row[2 * i] = static_cast<std::uint8_t>(value >> 8);
            row[2 * i + 1] = static_cast<std::uint8_t>(value);
        }
    }
    // compressBound gives the largest size the stream can take, so the buffer suffices; compress2
    // then replaces size with the length really used, and the resize cuts the rest off.
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes out(size);
    compress2(out.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6);
    out.resize(size);
    return out;
}

// Leaves rowLengths empty except for PackBits, which makes PutRowLengths write nothing for raw and
// ZIP data; callers therefore need not distinguish the codings.
CodedPlane Code(const Plane& plane, Coding coding) {
    CodedPlane coded;
    if (coding == Coding::Raw) {
        coded.data = plane.samples;
        return coded;
    }
    if (coding == Coding::ZipPredicted) {
        coded.data = ZipPredictedRows(plane);
        return coded;
    }
    for (std::int32_t y = 0; y < plane.height; ++y) {
        const std::size_t before = coded.data.size();
        EncodePackBits(PlaneRow(plane, y), coded.data);
        // The length is stored in 16 bits, so a coded row must stay below 65536 bytes. At worst
        // PackBits adds one byte per 128: a row of 8192 bytes takes at most 8256.
        coded.rowLengths.push_back(static_cast<std::uint16_t>(coded.data.size() - before));
    }
    return coded;
}

void PutRowLengths(Bytes& out, const CodedPlane& coded) {
    for (std::uint16_t n : coded.rowLengths) PutUInt16(out, n);
}

// Writes one layer's record without its pixels. channelData must run parallel to layer.channelIds,
// and its sizes count the two-byte compression code and the row table along with the rows.
void PutLayerRecord(Bytes& out, const LayerPlan& layer, const std::vector<Bytes>& channelData) {
    PutUInt32(out, static_cast<std::uint32_t>(layer.top));
    PutUInt32(out, static_cast<std::uint32_t>(layer.left));
    PutUInt32(out, static_cast<std::uint32_t>(layer.bottom));
    PutUInt32(out, static_cast<std::uint32_t>(layer.right));
    PutUInt16(out, static_cast<std::uint16_t>(layer.channelIds.size()));
    for (std::size_t c = 0; c < layer.channelIds.size(); ++c) {
        PutUInt16(out, static_cast<std::uint16_t>(layer.channelIds[c]));
        PutUInt32(out, static_cast<std::uint32_t>(channelData[c].size()));
    }
    PutText(out, "8BIMnorm");
    out.insert(out.end(), {255, 0, 0, 0});  // opacity, clipping, flags, filler

    // The mask data, blending ranges, name and information blocks are collected apart because
    // their total length precedes them in the record.
    Bytes trailing;
    if (layer.hasMask) {
        // 20 bytes follow: four 32-bit edges, the default colour, the flags and two bytes of
        // padding.
        PutUInt32(trailing, 20);
        for (std::int32_t v : {layer.maskTop, layer.maskLeft, layer.maskBottom, layer.maskRight})
            PutUInt32(trailing, static_cast<std::uint32_t>(v));
        trailing.insert(trailing.end(), {layer.maskDefaultColor, layer.maskFlags, 0, 0});
    } else {
        PutUInt32(trailing, 0);
    }
    PutUInt32(trailing, 0);  // no blending ranges
    const std::string_view name = layer.name;
    // The length takes a single byte, so a name may hold at most 255 bytes.
    trailing.push_back(static_cast<std::uint8_t>(name.size()));
    PutText(trailing, name);
    // The length byte counts towards the padding: "Masked" takes 1 + 6 bytes and gets one zero,
    // while "Layer 1" takes 8 and gets none. The outer modulo turns a padding of 4 into 0.
    trailing.insert(trailing.end(), (4 - (name.size() + 1) % 4) % 4, 0);  // name padded to 4 bytes
    for (const LayerPlan::Info& block : layer.info) {
        PutText(trailing, "8BIM");
        // The key must have exactly four characters, since no length is written for it and a
        // reader would lose its place in the blocks.
        PutText(trailing, block.key);
        PutUInt32(trailing, static_cast<std::uint32_t>(block.data.size()));
        trailing.insert(trailing.end(), block.data.begin(), block.data.end());
        if (block.data.size() % 2 != 0) trailing.push_back(0);
    }
    PutUInt32(out, static_cast<std::uint32_t>(trailing.size()));
    out.insert(out.end(), trailing.begin(), trailing.end());
}

// With no layers the section is just its zero length. Otherwise the records of all layers come
// first and the channel data of all layers after them, in the same order.
void PutLayerSection(Bytes& out, const std::vector<LayerPlan>& layers) {
    const std::size_t sectionAt = out.size();
    PutUInt32(out, 0);  // section length, patched below
    if (!layers.empty()) {
        const std::size_t infoAt = out.size();
        PutUInt32(out, 0);  // layer info length, patched below
        PutUInt16(out, static_cast<std::uint16_t>(layers.size()));
        // The coded channels are kept until the last record is written, because a record needs
        // their sizes and the pixels follow only later. A layer with codedChannels gets an empty
        // entry here, which keeps the indices of data and layers aligned.
        std::vector<std::vector<Bytes>> data;
        for (const LayerPlan& layer : layers) {
            std::vector<Bytes>& channels = data.emplace_back();
            for (const Plane& plane : layer.channels) channels.push_back(LayerChannelData(plane, layer.coding));
            PutLayerRecord(out, layer, layer.codedChannels.empty() ? channels : layer.codedChannels);
        }
        // Must choose between data and codedChannels exactly as the records above did, or the
        // lengths recorded there would not match the bytes.
        for (std::size_t i = 0; i < layers.size(); ++i) {
            for (const Bytes& bytes : layers[i].codedChannels.empty() ? data[i] : layers[i].codedChannels)
                out.insert(out.end(), bytes.begin(), bytes.end());
        }
        // The padding byte goes in before the patch, so the layer info length is even and includes
        // it. Both patched lengths leave out their own four bytes.
        if ((out.size() - infoAt - 4) % 2 != 0) out.push_back(0);
        PatchUInt32(out, infoAt, static_cast<std::uint32_t>(out.size() - infoAt - 4));
        PutUInt32(out, 0);  // no global layer mask
    }
    PatchUInt32(out, sectionAt, static_cast<std::uint32_t>(out.size() - sectionAt - 4));
}

// Unlike layer channels, the composite has one compression code for all planes, then the row
// lengths of every plane, and only then the rows; hence all planes are coded before anything but
// the code is written.
void PutComposite(Bytes& out, const CompositePlan& composite) {
    PutUInt16(out, static_cast<std::uint16_t>(composite.coding));
    std::vector<CodedPlane> coded;
    for (const Plane& plane : composite.channels) coded.push_back(Code(plane, composite.coding));
    for (const CodedPlane& c : coded) PutRowLengths(out, c);
    for (const CodedPlane& c : coded) out.insert(out.end(), c.data.begin(), c.data.end());
}

// Each plane takes the next seed, so the channels of one document differ from one another.
std::vector<Plane> PhotoPlanes(std::int32_t count, std::int32_t size, std::uint32_t seed) {
    std::vector<Plane> planes;
    for (std::int32_t c = 0; c < count; ++c) planes.push_back(PhotoPlane(size, size, seed + c));
    return planes;
}

}  // namespace

// Adds surface structure and noise to the broad shading only where the texture field is high. The
// three fields and the noise draw from one generator in turn, so reordering them gives another
// picture for the same seed.
Plane PhotoPlane(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Random random(seed);
    const SmoothField base(width, height, 256, random);     // broad shading: long runs
    const SmoothField detail(width, height, 12, random);    // surface structure
    const SmoothField texture(width, height, 384, random);  // where the structure is
    Plane plane{width, height, 1, Bytes(static_cast<std::size_t>(width) * height)};
    std::vector<float> b(width), d(width), t(width);
    for (std::int32_t y = 0; y < height; ++y) {
        base.Row(y, b);
        detail.Row(y, d);
        texture.Row(y, t);
        std::uint8_t* row = plane.samples.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            // Texture values up to 110 give 0, which leaves the smooth shading and its long runs;
            // 160 and above give the full structure, and 135 gives half.
            const float amount = std::clamp((t[x] - 110.0f) / 50.0f, 0.0f, 1.0f);
            // Noise of -4 to 4, drawn for every pixel even where amount is 0, so the sequence does
            // not depend on the texture. With shading 100, detail 168, noise 2 and amount 0.5 the
            // pixel is 100 + 0.5 * (14 + 2) = 108.
            const float noise = static_cast<float>(random.NextByte() % 9) - 4.0f;
            row[x] = ClampByte(b[x] + amount * ((d[x] - 128.0f) * 0.35f + noise));
        }
    }
    return plane;
}

Plane PhotoPlane16(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    const Plane high = PhotoPlane(width, height, seed);
    // A generator of its own for the low bytes leaves the high bytes equal to PhotoPlane's picture
    // for the same seed.
    Random random(seed ^ 0x5A5A5A5Au);
    Plane plane{width, height, 2, Bytes(high.samples.size() * 2)};
    for (std::size_t i = 0; i < high.samples.size(); ++i) {
        plane.samples[2 * i] = high.samples[i];
        plane.samples[2 * i + 1] = random.NextByte();
    }
    return plane;
}

Plane PhotoPlaneFloat(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    const Plane levels = PhotoPlane16(width, height, seed);
    Plane plane{width, height, 4, Bytes(levels.samples.size() * 2)};
    for (std::size_t i = 0; i < levels.samples.size() / 2; ++i) {
        // Joins the two bytes and scales to 0 to 1, so 65535 gives exactly 1.0; squaring keeps
        // that range and takes 0.5 to 0.25.
        const double level = (levels.samples[2 * i] << 8 | levels.samples[2 * i + 1]) / 65535.0;
        const auto linear = static_cast<float>(level * level);  // darker than the curve, as linear light is
        std::uint32_t bits;
        std::memcpy(&bits, &linear, 4);
        // Shifting the bit pattern writes the most significant byte first whatever the host's byte
        // order: 1.0 becomes 3F 80 00 00.
        for (int b = 0; b < 4; ++b) plane.samples[4 * i + b] = static_cast<std::uint8_t>(bits >> (24 - 8 * b));
    }
    return plane;
}

Plane ShapePlane(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Random random(seed);
    const SmoothField shapes(width, height, 512, random);
    Plane plane{width, height, 1, Bytes(static_cast<std::size_t>(width) * height)};
    std::vector<float> v(width);
    for (std::int32_t y = 0; y < height; ++y) {
        shapes.Row(y, v);
        std::uint8_t* row = plane.samples.data() + static_cast<std::size_t>(y) * width;
        // The steep slope makes most of the field fully clear or opaque: values up to 112 give 0,
        // 120 gives 96, and 134 and above give 255. The narrow band between them forms the soft
        // edge.
        for (std::int32_t x = 0; x < width; ++x) row[x] = ClampByte((v[x] - 112.0f) * 12.0f);
    }
    return plane;
}

Plane FlatPlane(std::int32_t width, std::int32_t height, std::uint8_t value) {
    return {width, height, 1, Bytes(static_cast<std::size_t>(width) * height, value)};
}

namespace {

// Both bytes of a sample get the value, so 0x80 makes samples of 0x8080.
Plane FlatPlane16(std::int32_t width, std::int32_t height, std::uint8_t value) {
    return {width, height, 2, Bytes(static_cast<std::size_t>(width) * height * 2, value)};
}

}  // namespace

// Each layer channel carries its own compression code and row table, so a result can be stored in
// LayerPlan::codedChannels and its planes released.
Bytes LayerChannelData(const Plane& plane, Coding coding) {
    const CodedPlane coded = Code(plane, coding);
    Bytes out;
    PutUInt16(out, static_cast<std::uint16_t>(coding));
    PutRowLengths(out, coded);
    out.insert(out.end(), coded.data.begin(), coded.data.end());
    return out;
}

// Splits the row into runs of 3 to 128 equal bytes and literals of 1 to 128 bytes. The bytes 5 5 5
// 7 8 8 9 become 254 5, then 3 7 8 8 9. An empty row appends nothing.
void EncodePackBits(std::span<const std::uint8_t> row, Bytes& out) {
    const std::size_t n = row.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        // A pair stays in the literal, as coding it apart would take two bytes as well and might
        // split the literal, costing another header.
        if (run >= 3) {
            // The header of a run is 257 minus its length, 254 for 3 and 129 for 128; a literal's
            // is its length minus 1, 0 to 127. The value 128 is thus never written.
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        std::size_t end = i;
        while (end < n && end - i < 128) {
            // Ends the literal where three equal bytes begin, so the next pass codes them as a
            // run. The outer loop found no such run at i, so the literal takes at least one byte.
            if (end + 2 < n && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
            ++end;
        }
        out.push_back(static_cast<std::uint8_t>(end - i - 1));
        out.insert(out.end(), row.begin() + i, row.begin() + end);
        i = end;
    }
}

Bytes BuildDocument(const CompositePlan& composite, const std::vector<LayerPlan>& layers) {
    // The first plane gives the canvas size, so the other composite planes must match it; at()
    // throws if there are none.
    const Plane& first = composite.channels.at(0);
    Bytes out;
    PutText(out, "8BPS");
    PutUInt16(out, 1);
    out.insert(out.end(), 6, 0);
    PutUInt16(out, static_cast<std::uint16_t>(composite.channels.size()));
    PutUInt32(out, static_cast<std::uint32_t>(first.height));
    PutUInt32(out, static_cast<std::uint32_t>(first.width));
    PutUInt16(out, composite.depth);
    PutUInt16(out, composite.colorMode);
    PutUInt32(out, static_cast<std::uint32_t>(composite.colorModeData.size()));
    out.insert(out.end(), composite.colorModeData.begin(), composite.colorModeData.end());
    PutUInt32(out, 0);  // no image resources
    PutLayerSection(out, layers);
    PutComposite(out, composite);
    return out;
}

Bytes RgbDocument(std::int32_t size, Coding coding) {
    return BuildDocument({3, 8, coding, PhotoPlanes(3, size, 1), {}}, {});
}

Bytes CmykDocument(std::int32_t size, Coding coding) {
    return BuildDocument({4, 8, coding, PhotoPlanes(4, size, 11), {}}, {});
}

Bytes IndexedDocument(std::int32_t size, Coding coding) {
    // The photo's samples serve as palette indices, and since the palette has 256 entries each
    // byte value is a valid one.
    CompositePlan plan{2, 8, coding, PhotoPlanes(1, size, 21), Bytes(768)};
    for (int i = 0; i < 256; ++i) {  // a warm-to-cool ramp, reds then greens then blues
        plan.colorModeData[i] = static_cast<std::uint8_t>(i);
        // Green wraps every 86 entries or so: entry 85 has 255 and entry 86 has 2.
        plan.colorModeData[256 + i] = static_cast<std::uint8_t>((i * 3) & 0xFF);
        plan.colorModeData[512 + i] = static_cast<std::uint8_t>(255 - i);
    }
    return BuildDocument(plan, {});
}

Bytes Rgb16Document(std::int32_t size, Coding coding) {
    std::vector<Plane> planes;
    for (std::uint32_t c = 0; c < 3; ++c) planes.push_back(PhotoPlane16(size, size, 31 + c));
    return BuildDocument({3, 16, coding, std::move(planes), {}}, {});
}

Bytes Rgb32Document(std::int32_t size) {
    std::vector<Plane> planes;
    for (std::uint32_t c = 0; c < 3; ++c) planes.push_back(PhotoPlaneFloat(size, size, 61 + c));
    return BuildDocument({3, 32, Coding::Raw, std::move(planes), {}}, {});
}

Bytes Rgb16LayerDocument(std::int32_t size, Coding coding) {
    // The coding argument applies to the layer alone; the composite stays PackBits.
    CompositePlan composite{3, 16, Coding::PackBits, {}, {}};
    for (int c = 0; c < 3; ++c) composite.channels.push_back(FlatPlane16(size, size, 0x80));
    LayerPlan layer;
    layer.bottom = size;
    layer.right = size;
    // Channel -1 is the transparency and 0 to 2 are red, green and blue; the planes must be pushed
    // in the same order.
    layer.channelIds = {-1, 0, 1, 2};
    for (std::uint32_t c = 0; c < 4; ++c) layer.channels.push_back(PhotoPlane16(size, size, 71 + c));
    layer.coding = coding;
    layer.name = "Sixteen";
    return BuildDocument(composite, {layer});
}

Bytes MaskedLayerDocument(std::int32_t size) {
    CompositePlan composite{3, 8, Coding::PackBits, {}, {}};
    for (int c = 0; c < 3; ++c) composite.channels.push_back(FlatPlane(size, size, 128));
    LayerPlan layer;
    layer.bottom = size;
    layer.right = size;
    layer.channelIds = {-1, 0, 1, 2, -2};
    // A size of 1024 gives an inset of 64, a mask rectangle from 64 to 960 and a mask plane of 896
    // x 896.
    const std::int32_t inset = size / 16;
    layer.hasMask = true;
    layer.maskTop = inset;
    layer.maskLeft = inset;
    layer.maskBottom = size - inset;
    layer.maskRight = size - inset;
    layer.maskDefaultColor = 0;
    for (std::uint32_t c = 0; c < 4; ++c) layer.channels.push_back(PhotoPlane(size, size, 41 + c));
    // Channel -2, the user mask, comes last as in channelIds and has the size of the mask
    // rectangle, not of the layer.
    layer.channels.push_back(PhotoPlane(size - 2 * inset, size - 2 * inset, 45));
    layer.name = "Masked";
    return BuildDocument(composite, {layer});
}

namespace {

// The document with its layers named "Layer 1", "Layer 2", ... from the bottom.
Bytes BuildNumberedDocument(const CompositePlan& composite, std::vector<LayerPlan>& layers) {
    // Holds the strings that the layers' name pointers refer to. It is sized once, so the strings
    // do not move, but the pointers are good only until this function returns.
    std::vector<std::string> names(layers.size());
    for (std::size_t i = 0; i < layers.size(); ++i) {
        names[i] = "Layer " + std::to_string(i + 1);
        layers[i].name = names[i].c_str();
    }
    return BuildDocument(composite, layers);
}

}  // namespace

Bytes ManyLayersDocument(std::int32_t layerCount) {
    CompositePlan composite{3, 8, Coding::Raw, PhotoPlanes(3, 256, 51), {}};
    std::vector<LayerPlan> layers(layerCount);
    for (std::int32_t i = 0; i < layerCount; ++i) {
        LayerPlan& layer = layers[i];
        // The modulus 224 keeps each 32-pixel layer inside the 256-pixel canvas. Layer index 40
        // lands at top 56 (280 - 224) and left 72 (520 - 448).
        layer.top = (i * 7) % 224;
        layer.left = (i * 13) % 224;
        layer.bottom = layer.top + 32;
        layer.right = layer.left + 32;
        layer.channelIds = {-1, 0, 1, 2};
        for (std::uint32_t c = 0; c < 4; ++c) layer.channels.push_back(PhotoPlane(32, 32, 100 + i * 4 + c));
    }
    return BuildNumberedDocument(composite, layers);
}

Bytes LayeredPhotoDocument(std::int32_t size, std::int32_t layerCount) {
    return StyledLayeredPhotoDocument(size, layerCount, {}, 0);
}

Bytes StyledLayeredPhotoDocument(std::int32_t size, std::int32_t layerCount, const Bytes& style,
                                 std::int32_t styledEvery) {
    CompositePlan composite{3, 8, Coding::PackBits, PhotoPlanes(3, size, 61), {}};
    std::vector<LayerPlan> layers(static_cast<std::size_t>(layerCount));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LayerPlan& layer = layers[i];
        layer.bottom = size;
        layer.right = size;
        layer.channelIds = {-1, 0, 1, 2};
        // Steps of 10 leave room for the four seeds a layer uses, so no two of its planes or its
        // neighbours' share one.
        const auto seed = static_cast<std::uint32_t>(1000 + 10 * i);
        layer.channels.push_back(ShapePlane(size, size, seed));
        for (std::uint32_t c = 0; c < 3; ++c) layer.channels.push_back(PhotoPlane(size, size, seed + 1 + c));
        // The first test also guards the modulo against zero, which is how LayeredPhotoDocument
        // asks for no styles. With styledEvery 3, seven layers get the style at indices 0, 3 and
        // 6.
        if (styledEvery > 0 && i % static_cast<std::size_t>(styledEvery) == 0) layer.info.push_back({"lfx2", style});
    }
    return BuildNumberedDocument(composite, layers);
}

Bytes LayeredPhoto16Document(std::int32_t size, std::int32_t layerCount, Coding coding) {
    CompositePlan composite{3, 16, Coding::PackBits, {}, {}};
    for (std::uint32_t c = 0; c < 3; ++c) composite.channels.push_back(PhotoPlane16(size, size, 91 + c));
    std::vector<LayerPlan> layers(static_cast<std::size_t>(layerCount));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LayerPlan& layer = layers[i];
        layer.bottom = size;
        layer.right = size;
        layer.channelIds = {-1, 0, 1, 2};
        layer.coding = coding;
        const auto seed = static_cast<std::uint32_t>(2000 + 10 * i);
        // Each plane coded as soon as it is made: the document never holds them all.
        const Plane shape = ShapePlane(size, size, seed);
        Plane alpha{size, size, 2, Bytes(shape.samples.size() * 2)};
        // Repeating the byte multiplies it by 257, so 0 stays fully transparent and 255 becomes
        // 65535, fully opaque.
        for (std::size_t p = 0; p < shape.samples.size(); ++p) alpha.samples[2 * p] = alpha.samples[2 * p + 1] = shape.samples[p];
        layer.codedChannels.push_back(LayerChannelData(alpha, coding));
        for (std::uint32_t c = 0; c < 3; ++c)
            layer.codedChannels.push_back(LayerChannelData(PhotoPlane16(size, size, seed + 1 + c), coding));
    }
    return BuildNumberedDocument(composite, layers);
}

Bytes PixelLayersDocument(std::int32_t size, std::int32_t layerCount) {
    CompositePlan composite{3, 8, Coding::Raw, PhotoPlanes(3, size, 71), {}};
    std::vector<LayerPlan> layers(static_cast<std::size_t>(layerCount));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        LayerPlan& layer = layers[i];
        // Positions run down a column and then move right, wrapping once the canvas is full: at
        // size 256, index 300 lands at top 44, left 1. The size must not be 0.
        layer.top = static_cast<std::int32_t>(i) % size;
        layer.left = static_cast<std::int32_t>(i / static_cast<std::size_t>(size)) % size;
        layer.bottom = layer.top + 1;
        layer.right = layer.left + 1;
        layer.channelIds = {-1, 0, 1, 2};
        layer.coding = Coding::Raw;
        for (std::uint32_t c = 0; c < 4; ++c)
            layer.channels.push_back(FlatPlane(1, 1, static_cast<std::uint8_t>(i * 4 + c)));
    }
    return BuildNumberedDocument(composite, layers);
}

Bytes EmptyLayersDocument(std::int32_t size, std::int32_t layerCount) {
    CompositePlan composite{3, 8, Coding::Raw, PhotoPlanes(3, size, 81), {}};
    std::vector<LayerPlan> layers(static_cast<std::size_t>(layerCount));
    for (LayerPlan& layer : layers) layer.name = "";
    // Calls BuildDocument directly, so the layers are not numbered. Having no channel ids, each
    // record states 0 channels and adds no pixel data.
    return BuildDocument(composite, layers);
}

}  // namespace bench
