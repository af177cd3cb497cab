// What the PNG files say of their colours: the document's ICC profile where
// the pixels are delivered in the document's own colour space and the profile
// is of the image's kind, sRGB where the module converted them, and nothing
// without a profile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/PngReader.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::ScratchFolder;
using psdtest::Bytes;

// Writes the value high byte first, the order of ICC header fields: 0x02100000 at offset 8 becomes
// 02 10 00 00. There is no range check, so the four bytes from `at` must already lie inside
// `bytes`.
void PutUInt32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
// Copies four characters and drops the literal's closing zero. Taking an array of five makes a
// signature of another length a compile error, which is why short ones are padded, as in "XYZ ".
void PutText(Bytes& bytes, std::size_t at, const char (&text)[5]) { std::memcpy(bytes.data() + at, text, 4); }

// A small display profile of the data colour space `space` ("RGB ", "GRAY",
// "CMYK"): the header, and one tag of 160 bytes of varied data (libpng refuses
// profiles whose compressed form is very short).
Bytes IccProfile(const char (&space)[5]) {
    constexpr std::uint32_t kTagAt = 144;
    constexpr std::uint32_t kTagBytes = 160;
    // 304 bytes, zeroed first, so header fields not set below read as 0.
    Bytes profile(kTagAt + kTagBytes, 0);
    PutUInt32(profile, 0, static_cast<std::uint32_t>(profile.size()));
    PutUInt32(profile, 8, 0x02100000);  // version 2.1
    PutText(profile, 12, "mntr");
    PutText(profile, 16, space);
    PutText(profile, 20, "XYZ ");
    PutText(profile, 36, "acsp");
    PutUInt32(profile, 68, 0x0000F6D6);  // the D50 illuminant
    PutUInt32(profile, 72, 0x00010000);
    PutUInt32(profile, 76, 0x0000D32D);
    // The tag table starts at 128: a count, then one entry of 12 bytes (signature, offset, size)
    // in 132 to 143. That puts the first free byte at 144, the value of kTagAt; a second tag would
    // have to move it.
    PutUInt32(profile, 128, 1);  // one tag
    PutText(profile, 132, "cprt");
    PutUInt32(profile, 136, kTagAt);
    PutUInt32(profile, 140, kTagBytes);
    PutText(profile, kTagAt, "text");
    // Starts 8 bytes in, past the tag's type signature and its reserved zeros. Multiplying by the
    // odd 7 keeps the 152 bytes distinct, and the first letter of the space shifts them: byte 152
    // is 122 for "RGB " (1064 + 82 modulo 256) and 111 for "GRAY".
    for (std::uint32_t i = kTagAt + 8; i < profile.size(); ++i) {
        profile[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::uint8_t>(space[0]));
    }
    return profile;
}

// A flattened 4 x 2 image whose channels differ in value, so none can stand in for another: 40,
// 80, 120 for integer samples, 0.25, 0.5, 0.75 for 32-bit ones.
psdtest::Document Document(std::uint16_t mode, int channels, int bits = 8) {
    std::vector<psdtest::Plane> planes;
    for (int c = 0; c < channels; ++c) {
        planes.push_back(bits == 32 ? psdtest::UniformPlane(4, 2, 0.25 * (c + 1), 32)
                                    : psdtest::Fill(4, 2, static_cast<std::uint16_t>(40 * (c + 1)), bits));
    }
    psdtest::Document doc = psdtest::CompositeDocument(mode, planes);
    // Indexed pixels are positions in a palette, so this mode needs one in the colour mode data.
    if (mode == psdtest::kIndexed) doc.colorModeData = psdtest::PalettePlanes(psdtest::TestPalette());
    return doc;
}

// Works on its own copy of the document. `claimed` replaces the length stated for the resource
// while its data stays whole, as in the past-end case, which states 0x7FFFFF00 for 304 bytes. The
// profile goes in last, and the test reads it back through resources.back().
psdtest::Document WithProfile(psdtest::Document doc, const Bytes& profile, std::optional<std::uint32_t> claimed = {}) {
    psdtest::Resource resource = psdtest::ColorProfileResource(profile);
    resource.size = claimed;
    doc.resources.push_back(resource);
    return doc;
}

// Profile and Srgb exclude one another: the test checks that a file carrying one lacks the other.
enum class Expect { Profile, Srgb, Neither };

struct Case {
    const char* name;
    psdtest::Document document;
    Expect expect;
    // Set for the Lab and 32-bit cases, which are run through PSD_MODULE_PATH alone.
    bool laterModuleOnly = false;
};

TEST(ColourProfiles, EachDocumentGetsTheChunkOfItsDeliveredColours) {
    const Bytes rgb = IccProfile("RGB ");
    const Bytes gray = IccProfile("GRAY");
    const Bytes cmyk = IccProfile("CMYK");
    const std::vector<Case> cases = {
        {"rgb", WithProfile(Document(psdtest::kRGB, 3), rgb), Expect::Profile},
        {"rgb16", WithProfile(Document(psdtest::kRGB, 3, 16), rgb), Expect::Profile},
        {"gray", WithProfile(Document(psdtest::kGrayscale, 1), gray), Expect::Profile},
        {"indexed", WithProfile(Document(psdtest::kIndexed, 1), rgb), Expect::Profile},
        // PNG has no place for a profile of another kind than the image's.
        {"gray-rgb-profile", WithProfile(Document(psdtest::kGrayscale, 1), rgb), Expect::Neither},
        {"rgb-no-profile", Document(psdtest::kRGB, 3), Expect::Neither},
        {"rgb-profile-past-end", WithProfile(Document(psdtest::kRGB, 3), rgb, 0x7FFFFF00u), Expect::Neither},
        {"cmyk", WithProfile(Document(psdtest::kCMYK, 4), cmyk), Expect::Srgb},
        {"cmyk-no-profile", Document(psdtest::kCMYK, 4), Expect::Srgb},
        {"lab", WithProfile(Document(psdtest::kLab, 3), rgb), Expect::Srgb, true},
        {"rgb32", WithProfile(Document(psdtest::kRGB, 3, 32), rgb), Expect::Srgb, true},
        {"gray32", WithProfile(Document(psdtest::kGrayscale, 1, 32), gray), Expect::Srgb, true},
    };
    const ScratchFolder folder;
    for (const char* module : {PS30_MODULE_PATH, PSD_MODULE_PATH}) {
        const bool later = std::string(module) == PSD_MODULE_PATH;
        for (const Case& c : cases) {
            if (c.laterModuleOnly && !later) continue;
            // The export folder is named after the input file, so the suffix keeps the two
            // modules' results apart: "rgb-30" and "rgb-later" under the same out folder.
            const std::string label = std::string(c.name) + (later ? "-later" : "-30");
            SCOPED_TRACE(label);
            const std::string input = folder.Write(label + ".psd", c.document.Build());
            const clitest::ToolRun run = RunTool({"export", input, "-o", (folder / "out").string(), "--plugin", module});
            ASSERT_EQ(run.status, 0) << run.err;
            const clitest::DecodedPng png = clitest::DecodePng(folder / "out" / label / "composite.png");
            const bool profile = c.expect == Expect::Profile;
            // Has to be an ASSERT, since the profile is dereferenced just below.
            ASSERT_EQ(png.iccProfile.has_value(), profile);
            if (profile) {
                EXPECT_EQ(*png.iccProfile, c.document.resources.back().data) << "the resource's bytes exactly";
            }
            // Intent 0 is perceptual in PNG's sRGB chunk. Comparing optionals also fails a file
            // that has the chunk where none is expected.
            EXPECT_EQ(png.srgbIntent, c.expect == Expect::Srgb ? std::optional<int>(0) : std::nullopt);
        }
    }
}

// A layer states its colours as the composite does, at its own place in the file.
TEST(ColourProfiles, LayersCarryTheDocumentsProfile) {
    const Bytes profile = IccProfile("RGB ");
    psdtest::Document doc = WithProfile(Document(psdtest::kRGB, 3), profile);
    // Bounds are top, left, bottom, right, so 0, 0, 2, 4 is two rows of four pixels, the size of
    // the planes. Channels 0 to 2 are the colours; there is no transparency channel (-1).
    doc.layers.layers = {psdtest::MakeLayer(
        0, 0, 2, 4, {{0, psdtest::Fill(4, 2, 9)}, {1, psdtest::Fill(4, 2, 8)}, {2, psdtest::Fill(4, 2, 7)}})};
    const ScratchFolder folder;
    const std::string input = folder.Write("layered.psd", doc.Build());
    for (const char* module : {PS30_MODULE_PATH, PSD_MODULE_PATH}) {
        // Both modules export into out/layered, so the second run finds the first one's files
        // there, hence --force.
        const clitest::ToolRun run =
            RunTool({"export", input, "-o", (folder / "out").string(), "--force", "--plugin", module});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* image : {"composite.png", "layer-000.png"}) {
            SCOPED_TRACE(image);
            const clitest::DecodedPng png = clitest::DecodePng(folder / "out" / "layered" / image);
            EXPECT_EQ(png.iccProfile, std::optional<Bytes>(profile));
            EXPECT_FALSE(png.srgbIntent.has_value());
        }
    }
}

}  // namespace
