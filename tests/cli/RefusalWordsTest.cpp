// Every refusal in words that name the cause and the place, and the command
// line's own mistakes told in words: unknown commands with a suggestion,
// global options before or after the command, nothing to export.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/SampleDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::Contains;
using clitest::ScratchFolder;

// Path of the sample file, set by the build; the command line tests below pass it as a readable
// document, so what they report comes from the arguments.
const std::string kSample = PS30_SAMPLE_PATH;

// Two 4 x 4 layers; layer 1's first channel carries compression code `code`.
psdtest::Document LayerWithCode(std::uint16_t code) {
    // The composite and layer 0 are ordinary, so the first channel of layer 1 is the one part of
    // the file with the given code.
    psdtest::Document doc = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(4, 4, 1), psdtest::Fill(4, 4, 2), psdtest::Fill(4, 4, 3)});
    const auto layer = [] {
        return psdtest::MakeLayer(
            0, 0, 4, 4, {{0, psdtest::Fill(4, 4, 9)}, {1, psdtest::Fill(4, 4, 9)}, {2, psdtest::Fill(4, 4, 9)}});
    };
    psdtest::Layer coded = layer();
    // The samples stay raw and the code is passed separately, so a code can be stamped that the
    // bytes do not follow; the cases use 2 and 7 and expect a refusal that quotes the number.
    coded.channels[0] =
        psdtest::RawChannel(0, psdtest::ChannelData(psdtest::Fill(4, 4, 9), psdtest::Coding::Raw, code));
    doc.layers.layers = {layer(), coded};
    return doc;
}

// A header for a width x height RGB image and empty sections: the module
// needs more than one host block before it reads a single row.
std::vector<std::uint8_t> HugeDocument(std::uint32_t width, std::uint32_t height) {
    // The result is 40 bytes long: a 26-byte header, three empty section lengths of 4 bytes each
    // and a 2-byte compression code. PSD stores the height before the width, and its integers are
    // big-endian.
    std::vector<std::uint8_t> bytes;
    psdtest::PutChars(bytes, "8BPS");
    psdtest::PutUInt16(bytes, 1);
    bytes.resize(bytes.size() + 6, 0);
    psdtest::PutUInt16(bytes, 3);
    psdtest::PutUInt32(bytes, height);
    psdtest::PutUInt32(bytes, width);
    psdtest::PutUInt16(bytes, 8);
    psdtest::PutUInt16(bytes, psdtest::kRGB);
    for (int section = 0; section < 3; ++section) psdtest::PutUInt32(bytes, 0);
    psdtest::PutUInt16(bytes, 1);  // PackBits rows follow (not written)
    return bytes;
}

TEST(RefusalWords, NameTheCauseAndThePlace) {
    // The layers are absent and only the compression code is changed, so the refusal has to come
    // from the composite.
    psdtest::Document zipComposite = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(4, 4, 1), psdtest::Fill(4, 4, 2), psdtest::Fill(4, 4, 3)});
    zipComposite.composite.code = 3;
    // The cut at 5000 comes before the channel's first byte at 15158. The cut at 20000 falls
    // inside the composite, which runs from 17320 to 33348. These offsets depend on the layout of
    // the sample document, so a change to its sizes must be carried into the expected words below.
    std::vector<std::uint8_t> cutLayer = sample::SampleDocument().Build();
    cutLayer.resize(5000);
    std::vector<std::uint8_t> cutComposite = sample::SampleDocument().Build();
    cutComposite.resize(20000);
    // The name serves as both file stem and output folder name; words is what follows the file's
    // path in the message.
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> arguments;
        std::string words;
    };
    // The arguments of each damaged file ask for one image, the one that fails, so a single
    // message is expected. The huge document has no layers and needs no arguments: 27000 x 27000 x
    // 3 channels is 2,187,000,000 bytes, or 2.04 GiB, just over the 2 GiB block.
    const std::vector<Case> cases = {
        {"zip-layer",
         LayerWithCode(2).Build(),
         {"--layers", "1", "--no-composite"},
         "layer 1: ZIP-compressed channel (compression 2) in layer 1 is not supported"},
        {"odd-layer",
         LayerWithCode(7).Build(),
         {"--layers", "1", "--no-composite"},
         "layer 1: channel of unknown compression 7 in layer 1 is not supported"},
        {"zip-composite",
         zipComposite.Build(),
         {"--layers", "none"},
         "composite: ZIP-compressed (with prediction) composite image (compression 3) is not supported"},
        {"cut-layer",
         cutLayer,
         {"--layers", "2", "--no-composite"},
         "layer 2: truncated: layer 2's transparency channel (from byte 15158) ends at byte 15288, past the end of the "
         "file at 5000"},
        {"cut-composite",
         cutComposite,
         {"--layers", "none"},
         "composite: truncated: the composite image (from byte 17320) ends at byte 33348, past the end of the file at "
         "20000"},
        {"huge",
         HugeDocument(27000, 27000),
         {},
         "composite: the image needs 2.04 GiB; one block of the host interface holds at most 2 GiB"},
    };
    // The input lies in the folder that is also the output folder. Its .psd extension keeps it
    // apart from the output directory, whose name is the bare stem and whose absence is checked at
    // the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string file = folder.Write(c.name + ".psd", c.bytes);
        std::vector<std::string> arguments = {"export", file, "-o", folder.path().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const clitest::ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 1);
        // The whole of standard error is compared, so a second message or a changed prefix fails
        // the case too.
        EXPECT_EQ(run.err, "psd30: " + file + ": " + c.words + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / c.name));  // nothing written, no empty directory
    }
}

// info and probe ask for no pixels, yet warn of what export would meet.
TEST(RefusalWords, InfoAndProbeWarnOfPixelsTheModuleWillRefuse) {
    ScratchFolder folder;
    const std::string file = folder.Write("zip.psd", LayerWithCode(2).Build());
    // The words are those of the export refusal above without its leading "layer 1: ". Here they
    // are a warning, so info still ends with status 0.
    const std::string warning = "ZIP-compressed channel (compression 2) in layer 1 is not supported";
    const clitest::ToolRun info = RunTool({"info", file});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_PRED2(Contains, info.out, "  warning      " + warning + "\n");
    const clitest::ToolRun json = RunTool({"info", "--json", file});
    // Comparing with an array of one element also proves that the warning is not repeated.
    EXPECT_EQ(nlohmann::json::parse(json.out)["documents"][0]["warnings"], nlohmann::json::array({warning}));
    const clitest::ToolRun probe = RunTool({"probe", file});
    EXPECT_PRED2(Contains, probe.out, "2 layers; " + warning + "; needs: ZIP-compressed channels (the Photoshop 3.0 rules of ");
}

// These mistakes end with status 2, whereas a document that cannot be exported ends with status 1.
TEST(CommandLine, MistakesAreToldInWords) {
    ScratchFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        std::string words;
    };
    // A near miss such as inf or exprot gets a suggestion, while frobnicate resembles no command
    // and gets the list. A lone --quiet is accepted as an option, so the complaint is about the
    // missing command. The two bad option values, a backward range and a level above 9, add the
    // line that points to --help.
    const std::vector<Case> cases = {
        {{"inf", kSample}, "psd30: unknown command 'inf' (did you mean info?)\n"},
        {{"exprot", kSample}, "psd30: unknown command 'exprot' (did you mean export?)\n"},
        {{"frobnicate"},
         "psd30: unknown command 'frobnicate'; the commands are info, export, probe, register and digest\n"},
        {{"--quiet"},
         "psd30: a command is required: info, export, probe, register or digest (psd30 --help tells more)\n"},
        {{"export", kSample, "--layers", "none", "--no-composite"},
         "psd30: nothing to export: --layers none with --no-composite\n"},
        {{"export", kSample, "--layers", "0,5-2"},
         "psd30: --layers: the range 5-2 runs backwards (2-5 names those layers)\n"
         "Run with --help for more information.\n"},
        {{"export", kSample, "--level", "12"},
         "psd30: --level: Value 12 not in range 0 to 9\nRun with --help for more information.\n"},
    };
    for (const Case& c : cases) {
        const clitest::ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.err, c.words);
    }
}

TEST(CommandLine, GlobalOptionsBeforeOrAfterTheCommand) {
    // The three orders put the options before the command, after the file, and on both sides of
    // the command, with the long and the short spelling of quiet. The report is still expected on
    // standard output: quiet does not silence info or probe.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--quiet", "--plugin", PS30_MODULE_PATH, "probe", kSample},
          std::vector<std::string>{"probe", kSample, "--plugin", PS30_MODULE_PATH, "-q"},
          std::vector<std::string>{"-q", "info", "--plugin", PS30_MODULE_PATH, kSample}}) {
        const clitest::ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(arguments) << run.err;
        EXPECT_PRED2(Contains, run.out, kSample + ": Photoshop 3.0");
    }
    ScratchFolder folder;
    const clitest::ToolRun quiet = RunTool({"--quiet", "export", kSample, "-o", folder.path().string()});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");  // no list of written files
}

// The file has no layers and --no-composite drops its one image. The command is valid for other
// documents, so this is a warning with status 0; --layers none with --no-composite rules out
// output for every document and is a mistake with status 2.
TEST(CommandLine, ADocumentWithNothingToExportIsWarnedAbout) {
    ScratchFolder folder;
    const std::string file =
        folder.Write("flat.psd", psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(2, 2, 5)}).Build());
    const clitest::ToolRun run = RunTool({"export", file, "-o", folder.path().string(), "--no-composite"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "psd30: " + file + ": warning: nothing to export\n");
    // The same words and status when the one image would have gone to standard output.
    const clitest::ToolRun piped = RunTool({"export", file, "-o", "-", "--no-composite", "--layers", "all"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "psd30: " + file + ": warning: nothing to export\n");
    EXPECT_EQ(piped.out, "");
}

}  // namespace
