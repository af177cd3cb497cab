// The tool on documents beyond Photoshop 3.0: what probe says a file needs,
// what each module calls a document, and which module's refusals info and
// probe warn of.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::Contains;
using clitest::ScratchFolder;
using psdtest::Coding;
using psdtest::Version;

// The tests get module paths from build macros, but the tool's output shows just the last path
// component, so the expected text is cut down the same way.
std::string FileName(const char* path) { return std::filesystem::path(path).filename().string(); }
// These suffixes hold the closing parenthesis and newline, so a test that compares up to them also
// proves that nothing follows the rules note.
const std::string kLaterRules = " (the later Photoshop rules of " + FileName(PSD_MODULE_PATH) + ")\n";
const std::string k30Rules = " (the Photoshop 3.0 rules of " + FileName(PS30_MODULE_PATH) + ")\n";

// The 4 x 2 size is part of what later tests expect: it appears as "4 x 2 RGB" in a probe line,
// and as "4 x 30001" once a test overwrites the height alone.
psdtest::Document RgbDocument(int bits = 8) {
    return psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(4, 2, 1, bits), psdtest::Fill(4, 2, 2, bits),
                                                      psdtest::Fill(4, 2, 3, bits)});
}

// A 16-bit gray document whose layers lie in a global block, as current
// versions write them.
psdtest::Document LayersInABlock(const char* key, int bits, Version version, Coding coding) {
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::UniformPlane(4, 2, 7, bits)});
    // Header, layer and block must carry the same version, because a PSB stores some lengths in
    // wider fields than a PSD and a mixed file could not be parsed.
    doc.header.version = static_cast<std::uint16_t>(version);
    // The ordinary layer list stays empty; the one layer goes into the global block below, so a
    // reader finds it there or not at all.
    doc.layers.writeLayerInfo = true;
    const psdtest::Layer layer =
        psdtest::MakeLayer(0, 0, 2, 4, {{0, psdtest::UniformPlane(4, 2, 9, bits)}}, coding, version);
    doc.layers.globalInfo = {psdtest::LayersBlock(key, {layer}, version)};
    return doc;
}

// An index of 5 makes probe report a transparent index, while 65535 stands for none and must add
// no need, although the resource is present in both files.
psdtest::Document Indexed(std::uint16_t transparentIndex) {
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kIndexed, {psdtest::Fill(4, 2, 5)});
    doc.resources.push_back(psdtest::TransparentIndexResource(transparentIndex));
    return doc;
}

// Marks merged transparency in one of two ways, by an Mtrn block or by a negative layer count;
// probe must word both alike. The document is taken by value, so the caller's copy stays
// unchanged.
psdtest::Document WithMergedTransparency(psdtest::Document doc, bool byBlock) {
    doc.layers.layers = {psdtest::MakeLayer(0, 0, 2, 4, {{0, psdtest::Fill(4, 2, 9)}})};
    if (byBlock) {
        doc.layers.globalInfo = {psdtest::Block("Mtrn")};
    } else {
        // The sign is the mark and the magnitude is still the number of layers, so -1 fits the
        // single layer set above. With more layers this value would have to change too.
        doc.layers.storedCount = -1;
    }
    return doc;
}

// The coding applies to the layer's three channels and not to the composite, so a ZIP need
// reported for this file comes from the layer.
psdtest::Document ZipLayer(Coding coding) {
    psdtest::Document doc = RgbDocument();
    doc.layers.layers = {psdtest::MakeLayer(0, 0, 2, 4, {{0, psdtest::Fill(4, 2, 9)}, {1, psdtest::Fill(4, 2, 8)},
                                                         {2, psdtest::Fill(4, 2, 7)}}, coding)};
    return doc;
}

TEST(ProbeNeeds, NamesWhatGoesBeyondPhotoshop30) {
    struct Case {
        std::string name;
        psdtest::Document doc;
        std::string kind;   // what PSDAgent calls it
        std::string needs;  // empty: a Photoshop 3.0 file
    };
    psdtest::Document lab = psdtest::CompositeDocument(
        psdtest::kLab, {psdtest::Fill(4, 2, 255), psdtest::Fill(4, 2, 128), psdtest::Fill(4, 2, 128)});
    psdtest::Document multichannel =
        psdtest::CompositeDocument(psdtest::kMultichannel, {psdtest::Fill(4, 2, 1), psdtest::Fill(4, 2, 2)});
    // Here the coding is given to the composite and there are no layers, so this case shows that
    // prediction in the merged image alone is reported as a need.
    psdtest::Document floats = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::UniformPlane(4, 2, 0.5, 32), psdtest::UniformPlane(4, 2, 0.25, 32),
                        psdtest::UniformPlane(4, 2, 1.0, 32)}, Coding::ZipPredicted);
    psdtest::Document large = RgbDocument();
    large.header.version = 2;
    // Needs are listed in a fixed order, joined by commas. A depth of 32 bits counts as a need of
    // its own, whereas 16 bits does not: lr16 lists its Lr16 layers but no 16-bit samples.
    const std::vector<Case> cases = {
        {"plain", RgbDocument(), "Photoshop document (PSD)", ""},
        {"large", large, "large document (PSB)", "PSB"},
        {"lr16", LayersInABlock("Lr16", 16, Version::Psb, Coding::Zip), "large document (PSB)",
         "PSB, 16-bit layers in Lr16, ZIP-compressed channels"},
        {"lr32", LayersInABlock("Lr32", 32, Version::Psd, Coding::ZipPredicted), "Photoshop document (PSD)",
         "32-bit samples, 32-bit layers in Lr32, ZIP-compressed channels with prediction"},
        {"layr", LayersInABlock("Layr", 8, Version::Psd, Coding::PackBits), "Photoshop document (PSD)",
         "layers in Layr"},
        {"floats", floats, "Photoshop document (PSD)", "32-bit samples, ZIP-compressed channels with prediction"},
        {"lab", lab, "Photoshop document (PSD)", "Lab colour"},
        {"multichannel", multichannel, "Photoshop document (PSD)", "multichannel"},
        {"transparent-index", Indexed(5), "Photoshop document (PSD)", "a transparent index"},
        {"no-transparent-index", Indexed(65535), "Photoshop document (PSD)", ""},
        {"negative-count", WithMergedTransparency(RgbDocument(), false), "Photoshop document (PSD)",
         "merged transparency"},
        {"mtrn", WithMergedTransparency(RgbDocument(), true), "Photoshop document (PSD)", "merged transparency"},
        {"zip-layer", ZipLayer(Coding::Zip), "Photoshop document (PSD)", "ZIP-compressed channels"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Even the PSB cases are written with a .psd extension, so the expected kind has to come
        // from the header version. The cases share one folder, so their names must differ.
        const std::string file = folder.Write(c.name + ".psd", c.doc.Build());
        const clitest::ToolRun run = RunTool({"probe", "--plugin", PSD_MODULE_PATH, file});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The trailing comma and space make sure the kind ends there.
        EXPECT_EQ(run.out.rfind(file + ": " + c.kind + ", ", 0), 0u) << run.out;
        if (c.needs.empty()) {
            EXPECT_FALSE(Contains(run.out, "needs:")) << run.out;
            // With nothing needed, the line ends right after the layer count, which may be
            // singular or plural.
            EXPECT_TRUE(run.out.ends_with(" layers" + kLaterRules) || run.out.ends_with(" layer" + kLaterRules))
                << run.out;
        } else {
            // Anchoring the list between "; needs: " and the rules suffix makes an extra, missing
            // or reordered need fail the case.
            EXPECT_TRUE(run.out.ends_with("; needs: " + c.needs + kLaterRules)) << run.out;
        }
    }
}

// Headers the later rules refuse are put into words by those rules, not the 3.0 ones.
TEST(ModuleRules, TheLaterModuleNamesWhatItsOwnRulesRefuse) {
    struct Case {
        std::string name;
        std::uint16_t version, mode, depth;
        std::uint32_t height;
        std::string words;
    };
    // The two size cases lie one past their limits, 30001 against 30000 and 300001 against 300000.
    // Just the PSD wording adds that a PSB holds more.
    const std::vector<Case> cases = {
        {"tall-psd", 1, psdtest::kRGB, 8, 30001, "4 x 30001 pixels is outside 1 to 30000 on a side (a PSD; a PSB holds more)"},
        {"tall-psb", 2, psdtest::kRGB, 8, 300001, "4 x 300001 pixels is outside 1 to 300000 on a side"},
        {"cmyk32", 1, psdtest::kCMYK, 32, 2, "32-bit CMYK is not supported"},
        {"lab32", 1, 9, 32, 2, "32-bit Lab is not supported"},
        {"depth4", 1, psdtest::kRGB, 4, 2, "a depth of 4 bits is not supported"},
        {"mode5", 1, 5, 8, 2, "colour mode 5 is not supported"},
        {"version3", 3, psdtest::kRGB, 8, 2, "not a Photoshop document (version 3)"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        psdtest::Document doc = RgbDocument();
        // The planes were already made for 4 x 2 pixels at 8 bits, so the data no longer matches
        // the changed header. The expected words name the header value, not the data.
        doc.header.version = c.version;
        doc.header.mode = c.mode;
        doc.header.depth = c.depth;
        doc.header.height = c.height;
        const std::string file = folder.Write(c.name + ".psd", doc.Build());
        const clitest::ToolRun run = RunTool({"probe", "--plugin", PSD_MODULE_PATH, file});
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        // The refusal is printed on standard output, with status 1. Only its beginning is
        // compared, so whatever follows the words is left open.
        EXPECT_EQ(run.out.rfind(file + ": " + c.words, 0), 0u) << run.out;
    }
}

// The 3.0 module refuses what later versions added, and probe says what the file would need.
TEST(ProbeNeeds, TheRefusalOfThe30ModuleSaysWhatTheFileNeeds) {
    ScratchFolder folder;
    const std::string file =
        folder.Write("lr16.psb", LayersInABlock("Lr16", 16, Version::Psb, Coding::Zip).Build());
    // Without --plugin the tool uses the 3.0 module, as the expected suffix shows.
    const clitest::ToolRun run = RunTool({"probe", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, file + ": not a Photoshop 3.0 file (a large document format file, version 2); needs: PSB, "
                              "16-bit layers in Lr16, ZIP-compressed channels" + k30Rules);
}

TEST(ProbeNeeds, RealDocuments) {
    const std::filesystem::path corpus = PS30_CORPUS_DIR;
    // The empty check comes first because an empty path joined with "files" would name a folder
    // relative to the working directory. Once the folder exists, a missing document fails the test
    // instead of skipping it.
    if (corpus.empty() || !std::filesystem::is_directory(corpus / "files")) GTEST_SKIP() << "no corpus";
    struct Case {
        std::string path;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"PhotoshopAPI/PhotoshopTest/documents/Compression/Compression_ZipPrediction_MaximizeCompatibilityOff_16bit.psb",
         "large document (PSB), 64 x 64 RGB, 16 bits, 5 layers; the file stores no real composite, only a "
         "placeholder: the module renders it from the layers; needs: PSB, 16-bit layers in Lr16, ZIP-compressed "
         "channels with prediction"},
        {"kimageformats/autotests/read/psd/laba_8bit.psd",
         "Photoshop document (PSD), 300 x 300 Lab, 8 bits, 1 layer; needs: Lab colour, merged transparency"},
    };
    for (const Case& c : cases) {
        const std::string file = (corpus / "files" / c.path).string();
        const clitest::ToolRun run = RunTool({"probe", "--plugin", PSD_MODULE_PATH, file});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, file + ": " + c.line + kLaterRules);
    }
}

// ZIP-compressed channels are refused by the 3.0 module only: info and probe
// warn of them there, and under PSDAgent export writes the layer.
TEST(ModuleRules, ZipChannelsAreWarnedOfOnlyUnderThe30Module) {
    ScratchFolder folder;
    const std::string file = folder.Write("zip.psd", ZipLayer(Coding::Zip).Build());
    // Info, probe and export must all give this same wording under the 3.0 module; each adds its
    // own text around it.
    const std::string warning = "ZIP-compressed channel (compression 2) in layer 0 is not supported";

    const clitest::ToolRun info30 = RunTool({"info", file});
    EXPECT_PRED2(Contains, info30.out, file + ": Photoshop 3.0\n");
    EXPECT_PRED2(Contains, info30.out, "  warning      " + warning + "\n");
    EXPECT_PRED2(Contains, RunTool({"probe", file}).out, "1 layer; " + warning + "; needs: ZIP-compressed channels" + k30Rules);
    // Leaving out the composite makes the layer the only image asked for, so the exit status
    // reflects its refusal.
    const clitest::ToolRun export30 =
        RunTool({"export", file, "-o", (folder / "out30").string(), "--no-composite"});
    EXPECT_EQ(export30.status, 1);
    EXPECT_PRED2(Contains, export30.err, "layer 0: " + warning);

    const clitest::ToolRun info = RunTool({"info", "--plugin", PSD_MODULE_PATH, file});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_PRED2(Contains, info.out, file + ": Photoshop document (PSD)\n");
    EXPECT_FALSE(Contains(info.out, "warning")) << info.out;
    const clitest::ToolRun probe = RunTool({"probe", "--plugin", PSD_MODULE_PATH, file});
    // The need remains although the warning is gone: needs are measured against Photoshop 3.0,
    // warnings against the module in use. Comparing the whole line shows that nothing stands
    // between the layer count and the needs.
    EXPECT_EQ(probe.out, file + ": Photoshop document (PSD), 4 x 2 RGB, 8 bits, 1 layer; needs: ZIP-compressed channels" +
                             kLaterRules);
    const clitest::ToolRun exported = RunTool(
        {"export", "--plugin", PSD_MODULE_PATH, file, "-o", (folder / "out").string(), "--no-composite", "--format", "pam"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err.find("not supported"), std::string::npos) << exported.err;
    // Output goes into a subfolder named after the document without its extension, and the layer
    // index is padded to three digits: zip.psd, layer 0, gives zip/layer-000.pam.
    EXPECT_TRUE(std::filesystem::exists(folder / "out" / "zip" / "layer-000.pam"));
}

}  // namespace
