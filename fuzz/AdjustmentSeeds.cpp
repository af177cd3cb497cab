/*
 * Builds sample inputs byte by byte for the adjustment fuzz target. Small builders return the data
 * of one adjustment block, as big-endian words or as a written descriptor. Seed puts the two
 * selector bytes in front, and AdjustmentSeeds collects the results, joining several blocks with
 * PutBlock for the last one.
 */
#include "fuzz/AdjustmentSeeds.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tests/support/DescriptorWriter.h"
#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Bytes;

// Appends the low 16 bits of each value, high byte first, so -20 becomes FF EC. Higher bits are
// dropped, which is why wider fields are passed as two words.
void PutWords(Bytes& into, std::initializer_list<int> values) {
    for (const int v : values) {
        into.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        into.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
}

Bytes Words(std::initializer_list<int> values) {
    Bytes bytes;
    PutWords(bytes, values);
    return bytes;
}

Bytes Levels() {
    Bytes bytes = Words({2});
    for (int i = 0; i < 29; ++i) PutWords(bytes, {i == 1 ? 20 : 0, 255, 0, 255, i == 0 ? 150 : 100});
    bytes.insert(bytes.end(), {'L', 'v', 'l', 's'});
    // The 30 equals the 29 records of the loop plus the one written here, so both must change
    // together. The closing zero word brings the data to 312 bytes.
    PutWords(bytes, {3, 30, 0, 255, 0, 255, 100, 0});
    return bytes;
}

Bytes Curves() {
    Bytes bytes = {0};
    // The pair 0, 3 has two bits set, one for each curve that follows: the first with three
    // points, the second with two.
    PutWords(bytes, {1, 0, 3, 3, 0, 0, 128, 100, 255, 255, 2, 20, 0, 230, 255});
    bytes.insert(bytes.end(), {'C', 'r', 'v', ' '});
    PutWords(bytes, {4, 0, 1, 0, 3, 0, 0, 100, 128, 255, 255, 0});
    return bytes;
}

Bytes HueSaturation() {
    Bytes bytes = Words({2, 0x0100, 200, 50, 10, 30, -20, 5});
    // The ramps close a circle of degrees: each row's last two angles open the next row, and the
    // last row's 315, 345 lead back to the first.
    const int ramps[6][4] = {{315, 345, 15, 45},   {15, 45, 75, 105},   {75, 105, 135, 165},
                             {135, 165, 195, 225}, {195, 225, 255, 285}, {255, 285, 315, 345}};
    for (const auto& r : ramps) PutWords(bytes, {r[0], r[1], r[2], r[3], 20, -10, 5});
    return bytes;
}

Bytes GradientMap() {
    Bytes bytes = Words({1, 0x0001, 0, 2, 'G', 0, 2});
    PutWords(bytes, {0, 0, 0, 50, 0, 0xFFFF, 0, 0, 0, 0, 0, 4096, 0, 50, 0, 0, 0, 0xFFFF, 0, 0});
    PutWords(bytes, {2, 0, 0, 0, 50, 255, 0, 4096, 0, 50, 255, 2, 4096, 32});
    return bytes;
}

Bytes Vibrance() {
    psdtest::DescriptorWriter d("null");
    d.Integer("vibrance", 30).Integer("Strt", -10);
    return d.Versioned();
}

// A colour lookup embedding a two-point .cube table.
Bytes ColourLookup() {
    // Size 2 needs 2 x 2 x 2 = 8 rows. The last is not 1 1 1, so the table is no identity.
    static constexpr char kCube[] = "TITLE \"seed\"\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
                                    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n0.5 0.5 0.5\n";
    psdtest::DescriptorWriter d("null");
    d.Enum("lookupType", "colorLookupType", "3DLUT").Bool("Dthr", true);
    d.Enum("LUTFormat", "LUTFormatType", "LUTFormatCUBE");
    d.RawData("LUT3DFileData", Bytes(kCube, kCube + sizeof kCube - 1));
    d.Enum("dataOrder", "colorLookupOrder", "rgbOrder").Enum("tableOrder", "colorLookupOrder", "bgrOrder");
    Bytes bytes = Words({1});
    const Bytes descriptor = d.Versioned();
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    return bytes;
}

Bytes BlackAndWhite() {
    psdtest::DescriptorWriter d("null");
    d.Integer("Rd  ", 40).Integer("Yllw", 60).Integer("Grn ", 40).Integer("Cyn ", 60).Integer("Bl  ", 20);
    d.Integer("Mgnt", 80).Bool("useTint", true);
    d.Object("tintColor", "RGBC", [](psdtest::DescriptorWriter& c) {
        c.Double("Rd  ", 225).Double("Grn ", 211).Double("Bl  ", 179);
    });
    return d.Versioned();
}

Bytes Brightness() {
    psdtest::DescriptorWriter d("null");
    d.Integer("Vrsn", 1).Integer("Brgh", 20).Integer("Cntr", 10).Integer("means", 127);
    d.Bool("Lab ", false).Bool("useLegacy", true);
    return d.Versioned();
}

// A record's blocks as the layer holds them: signature, key, 4-byte length, data.
void PutBlock(Bytes& into, const char* key, const Bytes& data) {
    into.insert(into.end(), {'8', 'B', 'I', 'M'});
    into.insert(into.end(), key, key + 4);
    // The 32-bit length needs two words, since PutWords keeps 16 bits of each value: 70000 would
    // give 1 and 4464.
    PutWords(into, {static_cast<int>(data.size() >> 16), static_cast<int>(data.size() & 0xFFFF)});
    into.insert(into.end(), data.begin(), data.end());
}

psdtest::NamedDocument Seed(std::string name, int kind, int mode, const Bytes& data) {
    Bytes bytes = {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(mode)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {std::move(name), std::move(bytes)};
}

}  // namespace

// Each kind number must be the key's position in kKeys, or the target parses the data as another
// kind. Invert has no data, so its seed is the two-byte minimum the target accepts. Exposure's
// floats are split into word pairs: 0x3C23, 0xD70A is 0.01.
std::vector<psdtest::NamedDocument> AdjustmentSeeds() {
    // Indexes as FuzzAdjustments.cpp lists the keys.
    std::vector<psdtest::NamedDocument> seeds = {
        Seed("levels", 0, 0, Levels()),
        Seed("curves", 1, 0, Curves()),
        Seed("hue_saturation", 2, 0, HueSaturation()),
        Seed("brightness", 3, 0, Words({20, -10, 127, 0})),
        Seed("colour_balance", 4, 0, Words({10, 0, -20, 0, 30, 0, -5, 5, 5, 0x0100})),
        Seed("channel_mixer", 5, 0, Words({1, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0, 10, 0, 0, 100, 0, -10, 0, 0, 0, 100, 0})),
        Seed("selective_colour", 6, 0, Words({1, 1, 0, 0, 0, 0, 10, -10, 20, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0})),
        Seed("photo_filter", 7, 0, Words({2, 7, 6700, 3200, 5000, 0, 0, 25, 0x0100, 0})),
        Seed("exposure", 8, 0, Words({1, 0x3F80, 0, 0x3C23, 0xD70A, 0x3F80, 0})),
        Seed("gradient_map", 9, 0, GradientMap()),
        Seed("invert", 10, 0, {}),
        Seed("posterize", 11, 0, Words({5, 0})),
        Seed("threshold", 12, 0, Words({100, 0})),
        Seed("vibrance", 13, 0, Vibrance()),
        Seed("black_and_white", 14, 0, BlackAndWhite()),
        Seed("colour_lookup", 15, 0, ColourLookup()),
    };
    Bytes blocks;
    PutBlock(blocks, "lyid", Words({0, 7}));
    PutBlock(blocks, "brit", Words({20, -10, 127, 0}));
    // Contrast is 10 here but -10 in the brit block, so the two blocks give distinguishable
    // settings.
    PutBlock(blocks, "CgEd", Brightness());
    // Mode 1 selects the block walk, which takes no key, so kind 0 does not matter here.
    seeds.push_back(Seed("record_blocks", 0, 1, blocks));
    return seeds;
}
