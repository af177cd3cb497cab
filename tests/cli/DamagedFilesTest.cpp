// Damaged files and the words the tool gives for each, the same under both
// modules where both read the file, and under a copy of the later module with
// another file name: the words come from the module's own diagnosis, not from
// the file's name or a reading of the file by the tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::Contains;
using clitest::RunTool;
using clitest::ScratchFolder;
using psdtest::Bytes;
using psdtest::Version;

// A 4 x 2 RGB document with one layer of four channels and a resolution
// resource; a large document (PSB) with version 2.
psdtest::Document Small(Version version = Version::Psd) {
    psdtest::Document doc = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(4, 2, 1), psdtest::Fill(4, 2, 2), psdtest::Fill(4, 2, 3)});
    doc.header.version = static_cast<std::uint16_t>(version);
    doc.resources = {psdtest::ResolutionResource(72)};
    doc.layers.layers = {psdtest::MakeLayer(
        0, 0, 2, 4,
        {{-1, psdtest::Fill(4, 2, 255)}, {0, psdtest::Fill(4, 2, 9)}, {1, psdtest::Fill(4, 2, 8)},
         {2, psdtest::Fill(4, 2, 7)}},
        psdtest::Coding::Raw, version)};
    return doc;
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A header and empty sections for a width x height image of `depth`-bit
// samples; the composite holds only its compression code.
Bytes Huge(std::uint16_t version, std::uint16_t mode, std::uint16_t channels, std::uint16_t depth,
           std::uint32_t width, std::uint32_t height) {
    Bytes bytes;
    psdtest::PutChars(bytes, "8BPS");
    psdtest::PutUInt16(bytes, version);
    bytes.resize(bytes.size() + 6, 0);
    psdtest::PutUInt16(bytes, channels);
    psdtest::PutUInt32(bytes, height);
    psdtest::PutUInt32(bytes, width);
    psdtest::PutUInt16(bytes, depth);
    psdtest::PutUInt16(bytes, mode);
    psdtest::PutUInt32(bytes, 0);  // colour mode data
    psdtest::PutUInt32(bytes, 0);  // image resources
    if (version == 2) psdtest::PutUInt32(bytes, 0);  // the wider layer and mask length
    psdtest::PutUInt32(bytes, 0);
    psdtest::PutUInt16(bytes, 1);  // PackBits rows follow (not written)
    return bytes;
}

enum class Asked {
    kDocument,  // info's reason the document cannot be read
    kWarning,   // info's warning of image data a transfer would meet
    kComposite, // export's reason for the composite
    kLayer0,    // export's reason for layer 0
};

struct Row {
    std::string name;
    Bytes bytes;
    Asked asked;
    std::string words;
    // The 3.0 module's words where its rules word them differently; "-" where
    // it does not read as far as the fault (the later rows of a PSB).
    std::optional<std::string> words30 = std::nullopt;
};

std::vector<Row> Rows() {
    psdtest::Layout psd, psb;
    const Bytes whole = Small().Build(&psd);
    const Bytes large = Small(Version::Psb).Build(&psb);
    const auto at = [](std::uint64_t n) { return std::to_string(n); };
    const auto past = [&](std::size_t size) { return ", past the end of the file at " + at(size); };
    std::vector<Row> rows;

    // Truncation in each section of a PSD.
    rows.push_back({"psd-header", Cut(whole, 20), Asked::kDocument,
                    "truncated: the file header (from byte 0) ends at byte 26" + past(20)});
    rows.push_back({"psd-colour-length", Cut(whole, 28), Asked::kDocument,
                    "truncated: the length of the colour mode data (from byte 26) ends at byte 30" + past(28)});
    psdtest::Document coloured = Small();
    coloured.colorModeData = Bytes(8, 0);
    rows.push_back({"psd-colour-data", Cut(coloured.Build(), 34), Asked::kDocument,
                    "truncated: the colour mode data (from byte 26) ends at byte 38" + past(34)});
    const std::size_t resourcesEnd = psd.layerSectionStart - 4;
    rows.push_back({"psd-resources", Cut(whole, psd.resourcesStart + 10), Asked::kDocument,
                    "truncated: the image resources (from byte " + at(psd.resourcesStart) + ") ends at byte " +
                        at(resourcesEnd) + past(psd.resourcesStart + 10)});
    rows.push_back({"psd-layer-record", Cut(whole, psd.recordStarts[0] + 10), Asked::kDocument,
                    "truncated: the layer and mask section (from byte " + at(resourcesEnd) + ") ends at byte " +
                        at(psd.compositeStart) + past(psd.recordStarts[0] + 10)});
    const std::size_t inChannels = psd.channelDataStarts[0] + 3;
    rows.push_back({"psd-layer-channel", Cut(whole, inChannels), Asked::kLayer0,
                    "layer 0: truncated: layer 0's transparency channel (from byte " + at(psd.channelDataStarts[0]) +
                        ") ends at byte " + at(psd.channelDataStarts[0] + 2 + 8) + past(inChannels)});
    rows.push_back({"psd-layer-channel-info", Cut(whole, inChannels), Asked::kWarning,
                    "truncated: layer 0's transparency channel (from byte " + at(psd.channelDataStarts[0]) +
                        ") ends at byte " + at(psd.channelDataStarts[0] + 2 + 8) + past(inChannels)});
    rows.push_back({"psd-composite", Cut(whole, psd.compositeStart + 10), Asked::kWarning,
                    "truncated: the composite image (from byte " + at(psd.compositeStart) + ") ends at byte " +
                        at(psd.size) + past(psd.compositeStart + 10)});
    rows.push_back({"psd-composite-export", Cut(whole, psd.compositeStart + 10), Asked::kComposite,
                    "composite: truncated: the composite image (from byte " + at(psd.compositeStart) +
                        ") ends at byte " + at(psd.size) + past(psd.compositeStart + 10)});

    // Truncation in each section of a PSB, which only the later rules read past the header.
    const std::string notPsb30 = "not a Photoshop 3.0 file (a large document format file, version 2)";
    rows.push_back({"psb-header", Cut(large, 20), Asked::kDocument,
                    "truncated: the file header (from byte 0) ends at byte 26" + past(20)});
    rows.push_back({"psb-colour-length", Cut(large, 28), Asked::kDocument,
                    "truncated: the length of the colour mode data (from byte 26) ends at byte 30" + past(28), notPsb30});
    const std::size_t psbResourcesEnd = psb.layerSectionStart - 8;
    rows.push_back({"psb-resources", Cut(large, psb.resourcesStart + 10), Asked::kDocument,
                    "truncated: the image resources (from byte " + at(psb.resourcesStart) + ") ends at byte " +
                        at(psbResourcesEnd) + past(psb.resourcesStart + 10),
                    notPsb30});
    rows.push_back({"psb-layer-record", Cut(large, psb.recordStarts[0] + 10), Asked::kDocument,
                    "truncated: the layer and mask section (from byte " + at(psbResourcesEnd) + ") ends at byte " +
                        at(psb.compositeStart) + past(psb.recordStarts[0] + 10),
                    notPsb30});
    rows.push_back({"psb-composite", Cut(large, psb.compositeStart + 10), Asked::kWarning,
                    "truncated: the composite image (from byte " + at(psb.compositeStart) + ") ends at byte " +
                        at(psb.size) + past(psb.compositeStart + 10),
                    "-"});

    // Files that are no document, or no document the rules read.
    Bytes badSignature = whole;
    badSignature[3] = 'X';
    rows.push_back({"bad-signature", badSignature, Asked::kDocument, "not a Photoshop document",
                    "not a Photoshop 3.0 file"});
    rows.push_back({"empty", {}, Asked::kDocument, "not a Photoshop document (an empty file)",
                    "not a Photoshop 3.0 file (an empty file)"});
    const std::string text = "plain text, not an image\n";
    rows.push_back({"text", Bytes(text.begin(), text.end()), Asked::kDocument,
                    "not a Photoshop document (a file of 25 bytes)", "not a Photoshop 3.0 file (a file of 25 bytes)"});
    psdtest::Document channels = Small();
    channels.header.channels = 48879;
    rows.push_back({"channels-48879", channels.Build(), Asked::kDocument,
                    "48879 channels is more than a document can have (at most 32767)"});
    psdtest::Document blend = Small();
    blend.layers.layers[0].blendSignature = {'A', 'B', 'C', 'D'};
    rows.push_back({"blend-signature", blend.Build(), Asked::kDocument,
                    "layer 0's record: invalid blend-mode signature \"ABCD\" at byte " +
                        at(psd.recordStarts[0] + 18 + 4 * 6) + " (8BIM expected)"});

    // Unknown compressions, and an image no host block holds.
    psdtest::Document layerCode = Small();
    layerCode.layers.layers[0].channels[1] =
        psdtest::RawChannel(0, psdtest::ChannelData(psdtest::Fill(4, 2, 9), psdtest::Coding::Raw, 7));
    rows.push_back({"layer-compression", layerCode.Build(), Asked::kWarning,
                    "channel of unknown compression 7 in layer 0 is not supported"});
    psdtest::Document compositeCode = Small();
    compositeCode.composite.code = 9;
    rows.push_back({"composite-compression", compositeCode.Build(), Asked::kWarning,
                    "composite image of unknown compression 9 is not supported"});
    // The 3.0 module holds the whole image in one block; the later one a band
    // of rows at a time, so what it meets is the rows missing from the file.
    rows.push_back({"huge-rgb", Huge(1, psdtest::kRGB, 3, 8, 27000, 27000), Asked::kComposite,
                    "composite: truncated: the row lengths of the composite image (from byte 38) ends at byte 162040, "
                    "past the end of the file at 40",
                    "composite: the image needs 2.04 GiB; one block of the host interface holds at most 2 GiB"});
    rows.push_back({"huge-float-gray", Huge(2, psdtest::kGrayscale, 1, 32, 60000, 60000), Asked::kComposite,
                    "composite: truncated: the row lengths of the composite image (from byte 42) ends at byte 240044, "
                    "past the end of the file at 44",
                    "-"});
    // One delivered row no block holds, under either module.
    psdtest::Document wideRgb = Small();
    psdtest::Layer band;
    band.bottom = 1;
    band.right = 600000000;
    band.channels = {psdtest::RawChannel(-1, {0, 0}), psdtest::RawChannel(0, {0, 0}), psdtest::RawChannel(1, {0, 0}),
                     psdtest::RawChannel(2, {0, 0})};
    wideRgb.layers.layers = {band};
    rows.push_back({"wide-rgba-layer", wideRgb.Build(), Asked::kLayer0,
                    "layer 0: the image needs 2.24 GiB; one block of the host interface holds at most 2 GiB"});
    // One row of a channel of 32-bit samples, 4 bytes each, as the module reads it.
    psdtest::Document wide = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::UniformPlane(1, 1, 0.5, 32)});
    psdtest::Layer strip;
    strip.bottom = 1;
    strip.right = 1200000000;
    strip.channels = {psdtest::RawChannel(0, {0, 0})};
    wide.layers.layers = {strip};
    // The image's own 1.2 GB block is asked for first: a 32-bit host has no room for it.
    if (sizeof(void*) == 8) {
        rows.push_back({"wide-float-layer", wide.Build(), Asked::kLayer0,
                        "layer 0: a row of the image needs 4.47 GiB; one block of the host interface holds at most 2 GiB",
                        "a depth of 32 bits is not supported"});
    }
    return rows;
}

// The one line of the tool's answer that holds the words, or the whole output.
std::string Answer(const std::string& module, const std::string& file, Asked asked, const ScratchFolder& folder) {
    switch (asked) {
    case Asked::kDocument: return RunTool({"info", "--plugin", module, file}).err;
    case Asked::kWarning: return RunTool({"info", "--plugin", module, file}).out;
    case Asked::kComposite:
        return RunTool({"export", "--plugin", module, file, "-o", (folder / "out").string(), "--layers", "none"}).err;
    case Asked::kLayer0:
        return RunTool(
                   {"export", "--plugin", module, file, "-o", (folder / "out").string(), "--layers", "0", "--no-composite"})
            .err;
    }
    return {};
}

std::string Expected(const std::string& file, Asked asked, const std::string& words) {
    return asked == Asked::kWarning ? "  warning      " + words + "\n" : "psd30: " + file + ": " + words + "\n";
}

TEST(DamagedFiles, EachNamesTheSectionAndTheByteUnderEitherModuleAndAnyFileName) {
    ScratchFolder folder;
    const std::filesystem::path renamed = folder / ("copy-of-the-reader" + std::filesystem::path(PSD_MODULE_PATH).extension().string());
    std::filesystem::copy_file(PSD_MODULE_PATH, renamed);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        const std::string file = folder.Write(row.name + ".psd", row.bytes);
        const std::string words30 = row.words30.value_or(row.words);
        if (row.words != "-") {
            for (const std::string& module : {std::string(PSD_MODULE_PATH), renamed.string()}) {
                SCOPED_TRACE(module);
                EXPECT_PRED2(Contains, Answer(module, file, row.asked, folder), Expected(file, row.asked, row.words));
            }
        }
        if (words30 != "-") {
            EXPECT_PRED2(Contains, Answer(PS30_MODULE_PATH, file, row.asked, folder),
                         Expected(file, row.asked, words30));
        }
    }
}

// Whose rules read a file is the module's to say, whatever its file's name.
TEST(DamagedFiles, ARenamedModuleStillSaysWhoseRulesItReadsBy) {
    ScratchFolder folder;
    const std::filesystem::path renamed = folder / ("renamed" + std::filesystem::path(PSD_MODULE_PATH).extension().string());
    std::filesystem::copy_file(PSD_MODULE_PATH, renamed);
    psdtest::Document tall = Small();
    tall.header.height = 30001;
    const std::string file = folder.Write("tall.psd", tall.Build());
    const clitest::ToolRun run = RunTool({"probe", "--plugin", renamed.string(), file});
    EXPECT_EQ(run.out, file + ": 4 x 30001 pixels is outside 1 to 30000 on a side (a PSD; a PSB holds more) (the later "
                              "Photoshop rules of " + renamed.filename().string() + ")\n");
}

}  // namespace
