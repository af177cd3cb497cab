// Writes the fuzzers' seed corpus: fuzz_make_seeds DIR writes DIR/import/*.psd
// (the sweep fixtures, built by the test fixture builder), DIR/rows/*.bin
// (row-reader inputs: the header FuzzRows.cpp describes, then channel bytes;
// and band-mode inputs, bands_*.bin: a budget byte, then a later document),
// DIR/descriptor/*.bin (the layer-style and fill descriptors of the unit
// tests' fixtures, as their blocks hold them, and a colour lookup's .cube
// text), DIR/adjustments/*.bin (one
// block of each adjustment kind, and a record's blocks) and
// DIR/vectorpath/*.bin (the document's width and height bytes, then a vector
// mask block: a rectangle, a circle, shapes combined, an inverted path) and
// DIR/pattern/*.bin (pattern blocks: RGB raw and PackBits, gray with
// transparency, indexed, two patterns in one block).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/AdjustmentSeeds.h"
#include "fuzz/LaterFormatSeeds.h"
#include "tests/support/EffectFixtures.h"
#include "tests/support/HostileFixtures.h"
#include "tests/support/PackBitsEncoder.h"
#include "tests/support/PatternBytes.h"
#include "tests/support/PsdBuilder.h"
#include "tests/support/VectorPathBytes.h"

namespace {

using psdtest::Bytes;

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RowSeed {
    std::string name;
    std::uint8_t mode;  // depth, compression and flags, as FuzzRows.cpp reads byte 0
    psdtest::Plane plane;
    bool packBits;
    bool zip = false;  // the rows as one zlib stream (predicted when bit 6 of mode is set)
    // For fuzz_inflaters: a deflate block ended after every row, and the rows
    // read as a composite of this many channels.
    std::uint8_t channels = 0;
};

// The zlib stream of the rows with a block ended after each row.
Bytes CompressRowByRow(const Bytes& rows, std::size_t rowBytes) {
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) return {};
    Bytes out(compressBound(static_cast<uLong>(rows.size())) + rows.size() / 4 + 64);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < rows.size(); at += rowBytes) {
        z.next_in = const_cast<std::uint8_t*>(rows.data() + at);
        z.avail_in = static_cast<uInt>(std::min(rowBytes, rows.size() - at));
        deflate(&z, at + rowBytes >= rows.size() ? Z_FINISH : Z_BLOCK);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The header of FuzzRows.cpp, then each row's bytes. PackBits rows are padded
// to one common byte count, the largest.
Bytes RowInput(const RowSeed& seed) {
    if (seed.zip) {
        Bytes out;
        psdtest::PutUInt8(out, seed.mode);
        psdtest::PutUInt16(out, static_cast<std::uint16_t>(seed.plane.width));
        psdtest::PutUInt8(out, static_cast<std::uint8_t>(seed.channels > 0 ? seed.channels - 1 : 0));
        psdtest::PutUInt8(out, 0);
        psdtest::PutUInt8(out, static_cast<std::uint8_t>(seed.plane.height));
        const Bytes rows = psdtest::PlaneRows(seed.plane, (seed.mode & 0x40) != 0);
        const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(std::max(seed.plane.height, 1));
        psdtest::PutBytes(out, seed.channels > 0 ? CompressRowByRow(rows, rowBytes) : psdtest::ZlibCompress(rows));
        return out;
    }
    std::vector<Bytes> rows;
    for (std::int32_t y = 0; y < seed.plane.height; ++y) rows.push_back(seed.plane.RowBytes(y));
    if (seed.packBits) rows = psdtest::PackBitsRows(seed.plane);
    std::size_t byteCount = 0;
    for (const Bytes& row : rows) byteCount = std::max(byteCount, row.size());

    Bytes out;
    psdtest::PutUInt8(out, seed.mode);
    psdtest::PutUInt16(out, static_cast<std::uint16_t>(seed.plane.width));
    psdtest::PutUInt16(out, static_cast<std::uint16_t>(byteCount));
    psdtest::PutUInt8(out, static_cast<std::uint8_t>(seed.plane.height));
    for (Bytes row : rows) {
        row.resize(byteCount, 0x80);  // a repeat header with nothing after it: ends the row
        psdtest::PutBytes(out, row);
    }
    return out;
}

std::vector<RowSeed> RowSeeds() {
    // byte 0: depth in bits 0-1 (0: 1, 1: 8, 2: 16), compression in bits 2-3 (0 raw, 1 PackBits, 2 code 2),
    // CMYK inversion bit 4, wide 16-bit samples bit 5; for the ZIP rows, prediction bit 6 and
    // 32-bit floats for 16 bits bit 7.
    return {
        {"raw8", 0x01, psdtest::Gradient(37, 4, 3, 7), false},
        {"packbits8", 0x05, psdtest::Gradient(300, 3, 0, 1), true},
        {"packbits8_cmyk", 0x15, psdtest::Fill(130, 2, 33), true},
        {"raw1", 0x00, psdtest::Checker(13, 3), false},
        {"packbits1", 0x04, psdtest::Checker(70, 2), true},
        {"raw16", 0x02, psdtest::Gradient(9, 3, 1000, 7000, 0, 16), false},
        {"packbits16_wide", 0x26, psdtest::Gradient(40, 2, 0, 3, 5, 16), true},
        {"code2_8", 0x09, psdtest::Gradient(8, 2, 5, 5), false},
        {"zip8", 0x01, psdtest::Gradient(37, 4, 3, 7), false, true},
        {"zip8_predicted", 0x41, psdtest::Gradient(300, 5, 1, 3), false, true},
        {"zip16_predicted", 0x42, psdtest::Gradient(40, 6, 300, 7, 5, 16), false, true},
        {"zip32_predicted", 0xC2, psdtest::FloatPlane(20, 3, [](std::int32_t x, std::int32_t y) { return 0.05f * x - 0.2f * y; }),
         false, true},
        {"zip8_predicted_blocks_3_channels", 0x41, psdtest::Gradient(30, 30, 1, 7), false, true, 3},
        {"zip16_blocks_2_channels", 0x02, psdtest::Gradient(20, 16, 300, 7, 5, 16), false, true, 2},
        {"zip32_predicted_blocks_4_channels", 0xC2,
         psdtest::FloatPlane(9, 24, [](std::int32_t x, std::int32_t y) { return 0.03f * x * y - 0.1f * y; }), false, true, 4},
    };
}

// Vector mask seeds over a 32 x 24 document.
std::vector<psdtest::NamedDocument> VectorPathSeeds() {
    using psdtest::Corner;
    using psdtest::VectorPathBytes;
    constexpr double kWidth = 32, kHeight = 24;
    auto seed = [](const char* name, const VectorPathBytes& path) {
        Bytes bytes{std::uint8_t(kWidth - 1), std::uint8_t(kHeight - 1)};
        bytes.insert(bytes.end(), path.bytes.begin(), path.bytes.end());
        return psdtest::NamedDocument{name, bytes};
    };
    VectorPathBytes rectangle(kWidth, kHeight);
    rectangle.Subpath({Corner(2.5, 3), Corner(20, 3), Corner(20, 17.25), Corner(2.5, 17.25)});
    VectorPathBytes circle(kWidth, kHeight);
    circle.Subpath(psdtest::CircleKnots(16, 12, 9));
    VectorPathBytes combined(kWidth, kHeight, 0, true);
    combined.Subpath({Corner(0, 0), Corner(20, 0), Corner(10, 20)}, 2)
        .Subpath(psdtest::CircleKnots(20, 12, 6), 0)
        .Subpath({Corner(-40, -40), Corner(80, 5), Corner(5, 80)}, -1);
    VectorPathBytes inverted(kWidth, kHeight, 1);
    inverted.Subpath(psdtest::CircleKnots(8, 8, 30), 3);
    return {seed("rectangle", rectangle), seed("circle", circle), seed("combined", combined),
            seed("inverted", inverted)};
}

// Pattern blocks as the global information holds them.
std::vector<psdtest::NamedDocument> PatternSeeds() {
    using psdtest::PatternBytes;
    using psdtest::PatternPixels;
    const PatternPixels rgb{"rgb", 3, 3, 2, {{0, 50, 100, 150, 200, 250}, {9, 8, 7, 6, 5, 4}, {1, 1, 1, 2, 2, 2}}};
    PatternPixels packed = rgb;
    packed.packBits = true;
    const PatternPixels gray{"gray", 1, 4, 1, {{0, 85, 170, 255}, {255, 0, 128, 255}}, true};
    const PatternPixels indexed{"indexed", 2, 2, 2, {{0, 1, 2, 3}}};
    return {{"rgb_raw", PatternBytes().Add(rgb).bytes},
            {"rgb_packbits", PatternBytes().Add(packed).bytes},
            {"gray_alpha", PatternBytes().Add(gray).bytes},
            {"indexed", PatternBytes().Add(indexed).bytes},
            {"two_patterns", PatternBytes().Add(rgb).Add(gray).bytes}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const char* directory : {"import", "rows", "descriptor", "adjustments", "vectorpath", "pattern"}) {
        std::error_code error;
        std::filesystem::create_directories(root / directory, error);
        if (error) {
            std::fprintf(stderr, "fuzz_make_seeds: cannot make %s: %s\n", (root / directory).string().c_str(),
                         error.message().c_str());
            return 1;
        }
    }
    for (const auto& fixtures : {psdtest::HostileFixtures(), psdtest::LaterDocumentFixtures(), LaterFormatSeeds()}) {
        for (const psdtest::NamedDocument& fixture : fixtures) Write(root / "import" / (fixture.name + ".psd"), fixture.bytes);
    }
    for (const RowSeed& seed : RowSeeds()) Write(root / "rows" / (seed.name + ".bin"), RowInput(seed));
    // The row fuzzer's band mode: a budget byte (bands of single rows, or of a
    // few rows), then a later document.
    std::uint8_t budget = 0;
    for (const auto& fixtures : {psdtest::LaterDocumentFixtures(), LaterFormatSeeds()}) {
        for (const psdtest::NamedDocument& fixture : fixtures) {
            psdtest::Bytes input(fixture.bytes.size() + 1, budget);
            std::copy(fixture.bytes.begin(), fixture.bytes.end(), input.begin() + 1);
            Write(root / "rows" / ("bands_" + fixture.name + ".bin"), input);
            budget = budget == 0 ? 3 : 0;
        }
    }
    for (const psdtest::NamedDocument& block : psdtest::StyleBlockFixtures()) {
        Write(root / "descriptor" / (block.name + ".bin"), block.bytes);
    }
    static constexpr char kCube[] = "# seed\r\nTITLE \"seed\"\r\nLUT_3D_SIZE 2\r\nDOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 1 1 1\r\n"
                                    "0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n0 0 1\r\n1 0 1\r\n0 1 1\r\n1 1 1\r\n";
    Write(root / "descriptor" / "cube_lookup.bin", psdtest::Bytes(kCube, kCube + sizeof kCube - 1));
    for (const psdtest::NamedDocument& seed : AdjustmentSeeds()) Write(root / "adjustments" / (seed.name + ".bin"), seed.bytes);
    for (const psdtest::NamedDocument& seed : VectorPathSeeds()) Write(root / "vectorpath" / (seed.name + ".bin"), seed.bytes);
    for (const psdtest::NamedDocument& seed : PatternSeeds()) Write(root / "pattern" / (seed.name + ".bin"), seed.bytes);
    return 0;
}
