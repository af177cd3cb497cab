// The psd30 commands end to end: the built tool run on fixtures, its exit
// statuses, messages, text and JSON output, and PAM export.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/SampleDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::Lines;
using clitest::RunTool;
using clitest::Contains;
using clitest::ScratchFolder;

const std::string kSample = PS30_SAMPLE_PATH;

// The tests below compare tool output with constants and with sample::SunAlpha, so they hold only
// while the committed file equals the builder's bytes. When this one fails, look here before at
// the others.
TEST(Sample, CommittedFileIsWhatTheBuilderWrites) {
    EXPECT_EQ(clitest::ReadBytes(kSample), sample::SampleDocument().Build())
        << "rebuild it: cmake --build BUILD --target psd30_sample";
}

TEST(Info, PrintsTheLayerTableGuidesAndFormat) {
    const clitest::ToolRun run = RunTool({"info", kSample});
    ASSERT_EQ(run.status, 0) << run.err;
    // A successful run must also be silent on the error stream, warnings included.
    EXPECT_EQ(run.err, "");
    // These are substring checks: lines not listed may appear, but a listed table row is matched
    // down to its spacing and line end. Bounds run top, left, bottom, right, so the sign's
    // 56,40,88,112 is 72 wide and 32 high, as the digest test has it.
    for (const char* expected : {
             ": Photoshop 3.0\n", "size         128 x 96 pixels", "colour mode  RGB, 8 bits per channel, 3 channels",
             "resolution   72 pixels per inch", "composite    pixel types 0 (rgb)", "guides       2",
             "0  vertical    at 64 px", "1  horizontal  at 48.5 px", "layers       4",
             // index, name, bounds, channels, blend, opacity, clipping, protected, visible, ranges, types, mask
             "    0  Background   0,0,96,128             4  norm       255  no        no         yes           0  1,0    -\n",
             "    1  Sun          12,16,52,56            4  norm       255  no        no         yes           0  1,0    -\n",
             "    2  Café sign    56,40,88,112           5  mul        200  no        no         yes           2  1,0    "
             "56,40,88,84 default 0, absolute, enabled\n",
             "    3  Hidden note  4,100,12,124           4  norm       255  no        no         no            0  1,0    -\n"}) {
        EXPECT_PRED2(Contains, run.out, expected);
    }
}

// nlohmann compares by type as well as value, so these checks also fix how a value is written:
// "probe" is the string "0", while the resolution is the number 72.
TEST(Info, JsonHoldsEveryPropertyAndTheRawName) {
    const clitest::ToolRun run = RunTool({"info", "--json", kSample});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["schemaVersion"], 2);
    EXPECT_EQ(json["ok"], true);
    const nlohmann::json& files = json["documents"];
    ASSERT_EQ(files.size(), 1u);
    const nlohmann::json& doc = files[0];
    EXPECT_EQ(doc["ok"], true);
    EXPECT_EQ(doc["probe"], "0");
    EXPECT_EQ(doc["composite"]["ok"], true);
    EXPECT_EQ(doc["header"]["colorModeName"], "RGB");
    EXPECT_EQ(doc["resolution"], 72);
    // The composite offers type 0 (rgb) alone; the layer further down lists 1 (rgba) before 0. The
    // order counts, since arrays are compared element by element.
    EXPECT_EQ(doc["composite"]["candidates"], nlohmann::json::array({0}));
    ASSERT_EQ(doc["guides"].size(), 2u);
    EXPECT_EQ(doc["guides"][1]["position"], 48.5);
    EXPECT_EQ(doc["guides"][1]["direction"], "horizontal");
    EXPECT_EQ(doc["guideOptions"]["entries"][2]["value"], "48.500000 1");

    const nlohmann::json& layers = doc["layers"];
    ASSERT_EQ(layers.size(), 4u);
    const nlohmann::json& sign = layers[2];
    EXPECT_EQ(sign["name"], "Café sign");
    // The name is decoded to UTF-8, while the bytes stay as stored: é is the single byte 8e, its
    // Mac Roman code, so nine characters give 18 hex digits.
    EXPECT_EQ(sign["nameBytes"], "4361668e207369676e");
    // The key keeps its fourth character, a space, which cannot be seen in the padded table of the
    // text output.
    EXPECT_EQ(sign["blendMode"], "mul ");
    // The mask is narrower than its layer: it ends at column 84, the layer at 112.
    EXPECT_EQ(sign["mask"]["bounds"], (nlohmann::json{{"top", 56}, {"left", 40}, {"bottom", 88}, {"right", 84}}));
    EXPECT_EQ(sign["image"]["candidates"], nlohmann::json::array({1, 0}));
    // Every list entry, in order: 19 with a user mask, 14 without.
    ASSERT_EQ(sign["properties"].size(), 19u);
    EXPECT_EQ(layers[0]["properties"].size(), 14u);
    EXPECT_EQ(sign["properties"][0]["key"], "SelectorID");
    EXPECT_EQ(sign["properties"][1]["bytes"], "4361668e207369676e");
    // Index 18 is the last of the 19 entries, so the size check above must be an ASSERT. The 8
    // bytes print as 16 hex digits, two ranges of four bytes, the 2 in the ranges column of the
    // table.
    const nlohmann::json& ranges = sign["properties"][18];
    EXPECT_EQ(ranges["key"], "kKroSelectorKey_blendRanges");
    EXPECT_EQ(ranges["size"], 8);
    EXPECT_EQ(ranges["value"], "0000ffff0000ffff");
    EXPECT_EQ(layers[3]["visible"], false);
}

// Files the module refuses, each with its reason in words; the good file is still described.
TEST(Info, NamesEachFailingFileWithItsReason) {
    ScratchFolder folder;
    psdtest::Document lab = psdtest::CompositeDocument(psdtest::kLab, {psdtest::Fill(2, 2, 1), psdtest::Fill(2, 2, 2),
                                                                          psdtest::Fill(2, 2, 3)});
    // A valid file except for the version number, so the refusal can come from nothing else.
    psdtest::Document version2 = psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(2, 2, 1)});
    version2.header.version = 2;
    std::vector<std::uint8_t> truncated = psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(4, 4, 1)}).Build();
    // Keeps the 26-byte header and the 4-byte length of the colour mode data. The next length
    // would take bytes 30 to 33, which gives the numbers in the expected message.
    truncated.resize(30);
    struct Case {
        std::string file;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {folder.Write("text.psd", {'h', 'e', 'l', 'l', 'o', '\n'}), "not a Photoshop 3.0 file (a file of 6 bytes)"},
        {folder.Write("jpeg.psd", std::vector<std::uint8_t>(64, 0xFF)), "not a Photoshop 3.0 file"},
        {folder.Write("lab.psd", lab.Build()), "colour mode Lab is not supported"},
        {folder.Write("big.psb", version2.Build()), "not a Photoshop 3.0 file (a large document format file, version 2)"},
        {folder.Write("cut.psd", truncated),
         "truncated: the length of the image resources (from byte 30) ends at byte 34, past the end of the file at 30"},
        {(folder / "missing.psd").string(), "no such file"},
    };
    std::vector<std::string> arguments = {"info"};
    for (const Case& c : cases) arguments.push_back(c.file);
    // The good file goes last, so its description shows that the failures before it did not end
    // the run.
    arguments.push_back(kSample);
    const clitest::ToolRun run = RunTool(arguments);
    // One refused file is enough for status 1, even though the sample is described.
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> errors = Lines(run.err);
    // One error line per refused file and none for the sample. The count is asserted first because
    // the loop indexes both lists together, in argument order.
    ASSERT_EQ(errors.size(), cases.size()) << run.err;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(errors[i], "psd30: " + cases[i].file + ": " + cases[i].reason);
    }
    EXPECT_PRED2(Contains, run.out, kSample + ": Photoshop 3.0");
    EXPECT_PRED2(Contains, run.out, "Hidden note");
}

TEST(Probe, OneLinePerFileAndSuccessOnlyWhenAllAre) {
    ScratchFolder folder;
    // The right signature and version 2, but 8 bytes where the header needs 26: the message must
    // speak of the missing bytes, not of the version.
    const std::string text = folder.Write("notes.txt", {'8', 'B', 'P', 'S', 0, 2, 0, 0});
    clitest::ToolRun run = RunTool({"probe", kSample, text});
    EXPECT_EQ(run.status, 1);
    // The expected text takes the module's file name from its path, so it holds wherever the
    // module was built.
    const std::string rules = " (the Photoshop 3.0 rules of " + std::filesystem::path(PS30_MODULE_PATH).filename().string() + ")\n";
    const std::string sampleLine = kSample + ": Photoshop 3.0, 128 x 96 RGB, 8 bits, 4 layers" + rules;
    // The whole output is compared: the verdict on a refused file goes to standard output too, in
    // argument order.
    EXPECT_EQ(run.out, sampleLine + text +
                           ": truncated: the file header (from byte 0) ends at byte 26, past the end of the file at 8" +
                           rules);
    run = RunTool({"probe", kSample});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, sampleLine);
}

TEST(Register, ShowsTheEntriesTheModuleWrites) {
    const clitest::ToolRun run = RunTool({"register"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* expected : {"interface IKroAgent", "  Name = \"Photoshop\"", "  Format = \"kKroCfFormat_PS30\"",
                                 "  FileCreator = \"8BIM\"", "  FileTypes = \"8BPS\"", "  FileExts = \"*.psd\"",
                                 "interface IKroReader", "  UnderstoodReceptors = 16 bytes: IKroPixelReceptor"}) {
        EXPECT_PRED2(Contains, run.out, expected);
    }
    const clitest::ToolRun json = RunTool({"register", "--json"});
    ASSERT_EQ(json.status, 0);
    // Two entries, the agent and the reader whose interface lines the text output shows.
    EXPECT_EQ(nlohmann::json::parse(json.out)["entries"].size(), 2u);
}

TEST(Digest, OneLinePerImageCompositeFirst) {
    const clitest::ToolRun run = RunTool({"digest", kSample});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u);
    // The fields between type and bits are width, height, bytes a row and channels. Rows are
    // unpadded: 128 * 3 = 384 for the composite, 72 * 4 = 288 for layer 2. Layers come as type 1
    // (rgba), the first they offer, hence four channels.
    const std::vector<std::string> expectedStarts = {
        kSample + "\tcomposite\t0\t0\t128\t96\t384\t3\t8\t0\t-\t", kSample + "\tlayer:0\t0\t1\t128\t96\t512\t4\t8\t0\t-\t",
        kSample + "\tlayer:1\t0\t1\t40\t40\t160\t4\t8\t0\t-\t", kSample + "\tlayer:2\t0\t1\t72\t32\t288\t4\t8\t0\t-\t",
        kSample + "\tlayer:3\t0\t1\t24\t8\t96\t4\t8\t0\t-\t"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // rfind with position 0 tests for a prefix. The last of the 12 fields, the digest itself,
        // is held to its length of 64 and not to a value.
        EXPECT_EQ(lines[i].rfind(expectedStarts[i], 0), 0u) << lines[i];
        EXPECT_EQ(clitest::Split(lines[i], '\t').size(), 12u);
        EXPECT_EQ(clitest::Split(lines[i], '\t').back().size(), 64u);
    }
}

// A refusal does not shorten the output: all five images keep their line of 12 fields, with dashes
// after "refused", and the reasons go to the error stream. The composite and layer 2 are checked
// separately because they offer different types.
TEST(Digest, ATypeNotOfferedIsRefusedPerImage) {
    const clitest::ToolRun run = RunTool({"digest", "--type", "rgb48", kSample});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kSample + "\tcomposite\trefused\t-\t-\t-\t-\t-\t-\t-\t-\t-");
    EXPECT_PRED2(Contains, run.err, "psd30: " + kSample + ": composite: type 6 (rgb48) is not offered (offered: 0 (rgb))");
    EXPECT_PRED2(Contains, run.err, "layer:2: type 6 (rgb48) is not offered (offered: 1 (rgba), 0 (rgb))");
}

// The four signature bytes alone cannot be opened, so no image can be listed. The one line has
// "document" in the image's place and dashes up to the 12th field, so a reader of the table can
// split it like the others.
TEST(Digest, ADocumentThatDoesNotAttachHasOneLine) {
    ScratchFolder folder;
    const std::string file = folder.Write("short.psd", {'8', 'B', 'P', 'S'});
    const clitest::ToolRun run = RunTool({"digest", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, file + "\tdocument\tkKroErr_ReadFailed\t-\t-\t-\t-\t-\t-\t-\t-\t-\n");
}

TEST(ExportPam, WritesTheDeliveredComponents) {
    ScratchFolder folder;
    // --layers 1 picks the Sun layer alone; the composite is written regardless. The paths are
    // printed in the order composite, layer, layers.json, and the output is compared whole, so a
    // further file would fail the test.
    const clitest::ToolRun run =
        RunTool({"export", kSample, "-o", folder.path().string(), "--format", "pam", "--layers", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::filesystem::path composite = folder / "sample" / "composite.pam";
    const std::filesystem::path sun = folder / "sample" / "layer-001.pam";
    EXPECT_EQ(run.out, composite.string() + "\n" + sun.string() + "\n" + (folder / "sample" / "layers.json").string() + "\n");
    const std::string header = "P7\nWIDTH 40\nHEIGHT 40\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const std::vector<std::uint8_t> bytes = clitest::ReadBytes(sun);
    // Header plus 40 * 40 * 4 = 6400 sample bytes, nothing after them. Asserted before the
    // indexing below, which relies on it.
    ASSERT_EQ(bytes.size(), header.size() + 40u * 40u * 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    for (std::int32_t y = 0; y < 40; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            // Four bytes a pixel, rows top to bottom without padding: pixel (3, 2) starts (2 * 40
            // + 3) * 4 = 332 bytes past the header. The first byte is red, the fourth alpha.
            const std::size_t at = header.size() + (static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)) * 4;
            ASSERT_EQ(bytes[at], 255);
            ASSERT_EQ(bytes[at + 3], sample::SunAlpha(x, y)) << x << "," << y;
        }
    }
}

// Usage errors exit 2 with CLI11's message; --help and --version exit 0.
TEST(Usage, BadArgumentsExitTwo) {
    // No command, an unknown one, a missing file, then option values outside what is accepted.
    // Those last cases name the sample, a good file, so the option is what gets refused.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"info"},
        {"export", kSample, "--type", "lab"},
        {"export", kSample, "--layers", "1,x"},
        {"export", kSample, "--layers", "-1"},
        {"export", kSample, "--level", "10"},
        {"export", kSample, "--format", "gif"},
        {"digest", kSample, "--type", "8"},
    };
    for (const auto& arguments : bad) {
        // Status 2 sets a wrong command line apart from status 1, which the tests above expect for
        // a file that failed.
        const clitest::ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(arguments);
        EXPECT_TRUE(run.err.starts_with("psd30: ")) << testing::PrintToString(arguments) << run.err;
    }
    for (const char* command : {"info", "export", "probe", "register", "digest"}) {
        const clitest::ToolRun help = RunTool({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_PRED2(Contains, help.out, "--plugin") << command;
        // The std::string makes this a comparison of text; two `const char*` would be compared by
        // address.
        if (command == std::string("export")) {
            EXPECT_PRED2(Contains, help.out, "native, the first the module offers");
        }
        const clitest::ToolRun version = RunTool({command, "--version"});
        EXPECT_EQ(version.status, 0) << command;
        // Compared whole, so this line has to change along with the tool's version number.
        EXPECT_EQ(version.out, "psd30 1.0.0\n") << command;
    }
}

TEST(Plugin, AnotherModuleFileIsLoadedOrTheFailureNamed) {
    ScratchFolder folder;
    // Four bytes that no loader takes for a library. The text after the last colon comes from the
    // system, so only the part before it is checked.
    const std::string bogus = folder.Write("bogus.so", {'n', 'o', 'p', 'e'});
    const clitest::ToolRun failed = RunTool({"probe", "--plugin", bogus, kSample});
    EXPECT_EQ(failed.status, 1);
    EXPECT_PRED2(Contains, failed.err, "psd30: cannot load the module " + bogus + ": ");
    // A module that does not load ends the matter with one message: the sample must not add an
    // error of its own.
    EXPECT_EQ(Lines(failed.err).size(), 1u);
    const clitest::ToolRun loaded = RunTool({"probe", "--plugin", PS30_MODULE_PATH, kSample});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
}

TEST(Plugin, TheDefaultIsPSDAgentAndTheOtherModuleIsNamed) {
    struct Case {
        std::vector<std::string> arguments;
        const char* className;
        const char* fileExts;
    };
    const Case cases[] = {
        {{"register"}, "CPSDAgent", "\"*.psd;*.psb\""},
        {{"register", "--plugin", PSD_MODULE_PATH}, "CPSDAgent", "\"*.psd;*.psb\""},
        {{"register", "--plugin", PS30_MODULE_PATH}, "CPS30Agent", "\"*.psd\""},
    };
    // RunToolAsGiven is needed to see the default. RunTool without --plugin yields the 3.0 module,
    // as the probe test shows by expecting that module's file name, and would hide which one the
    // tool picks by itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const clitest::ToolRun run = clitest::RunToolAsGiven(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_PRED2(Contains, run.out, c.className);
        EXPECT_PRED2(Contains, run.out, c.fileExts);
    }
    // The default module reads the sample as the 3.0 module does.
    const clitest::ToolRun byDefault = clitest::RunToolAsGiven({"digest", kSample});
    const clitest::ToolRun by30 = RunTool({"digest", kSample});
    EXPECT_EQ(byDefault.status, 0) << byDefault.err;
    // Equal output means equal sizes, types and digests for all five images, not merely that both
    // modules accept the file.
    EXPECT_EQ(byDefault.out, by30.out);
}

}  // namespace
