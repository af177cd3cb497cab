// The tool's conventions end to end: standard input and output, directories
// of documents, layer ranges, the summary line of a batch, JSON results, and
// the progress bar on a terminal, inputs that hold no document, pipes, FIFOs
// and inputs named twice.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "tests/cli/PngReader.h"
#include "tests/cli/SampleDocument.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using clitest::RunTool;
using clitest::Contains;
using clitest::FilesIn;
using clitest::ScratchFolder;

// The expectations in this suite are tied to this one document: four layers, numbered 0 to 3, plus
// a composite, a file named sample.psd, and the text "Hidden note" in its info output. Replacing
// the sample means revisiting the counts and the sample/ paths below.
const std::string kSample = PS30_SAMPLE_PATH;

TEST(Conventions, StandardInputAndStandardOutput) {
    ScratchFolder folder;
    // The argument "-" reads the document from standard input, and the output then calls it
    // "stdin" where a file's path would stand.
    const clitest::ToolRun info = clitest::RunToolWithInput({"info", "-"}, kSample);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_PRED2(Contains, info.out, "stdin: Photoshop 3.0");
    EXPECT_PRED2(Contains, info.out, "Hidden note");

    // One image, read from standard input, written to standard output: the bytes the file export writes.
    const clitest::ToolRun piped =
        clitest::RunToolWithInput({"export", "-", "-o", "-", "--layers", "2", "--no-composite"}, kSample);
    // Both exports must succeed before their bytes are compared, so these are assertions that end
    // the test; otherwise two failures with empty output would obscure the cause.
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(RunTool({"export", kSample, "-o", folder.path().string(), "--layers", "2", "--no-composite"}).status, 0);
    EXPECT_EQ(piped.out, clitest::ReadText(folder / "sample" / "layer-002.png"));

    // Exit status 2 marks a request the tool refuses as given, while 1 marks a document that
    // failed. Here the page needs a directory, which standard output cannot supply.
    const clitest::ToolRun page = RunTool({"export", kSample, "-o", "-", "--html", "--layers", "none"});
    EXPECT_EQ(page.status, 2);
    EXPECT_EQ(page.err, "psd30: --html writes a page beside the images: give -o a directory\n");

    // Unless layers are named, the composite.
    const clitest::ToolRun composite = RunTool({"export", kSample, "-o", "-"});
    ASSERT_EQ(composite.status, 0) << composite.err;
    ASSERT_EQ(RunTool({"export", kSample, "-o", folder.path().string(), "--layers", "none"}).status, 0);
    EXPECT_EQ(composite.out, clitest::ReadText(folder / "sample" / "composite.png"));

    // All four layers and the composite make the 5 images the message counts. Nothing may reach
    // standard output in this case, since a partial image there would corrupt whatever reads the
    // pipe.
    const clitest::ToolRun many = RunTool({"export", kSample, "-o", "-", "--layers", "all"});
    EXPECT_EQ(many.status, 2);
    EXPECT_EQ(many.err,
              "psd30: -o - writes one image to standard output, and this run has 5 images (choose one with "
              "--layers N and --no-composite)\n");
    EXPECT_EQ(many.out, "");
}

TEST(Conventions, DirectoriesOfDocumentsAndTheSummaryLine) {
    ScratchFolder folder;
    // A 3 x 2 grayscale document without layers yields exactly one image, its composite, so the
    // image counts in the summaries can be read straight off the number of good documents.
    const std::vector<std::uint8_t> small =
        psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(3, 2, 7)}).Build();
    std::filesystem::create_directories(folder / "in" / "sub");
    folder.Write("in/a.psd", small);
    folder.Write("in/sub/b.PSD", small);
    // Four bytes hold the signature and nothing more, so reading fails in the 26-byte header. The
    // file still counts as a document because of its extension, unlike notes.txt, which the
    // directory scan passes over.
    folder.Write("in/sub/broken.pdd", {'8', 'B', 'P', 'S'});
    folder.Write("in/notes.txt", {'x'});
    const std::string in = (folder / "in").string();

    // Without -r only a.psd directly inside in/ is taken, so the broken file in sub/ cannot affect
    // the status.
    const clitest::ToolRun flat = RunTool({"export", in, "-o", (folder / "flat").string()});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(FilesIn(folder / "flat"), (std::set<std::string>{"a/composite.png", "a/layers.json"}));
    EXPECT_EQ(flat.err, "");  // one document: no summary

    // With -r the upper-case extension of b.PSD is accepted too, and the subfolder reappears in
    // the output as sub/b. The broken document makes the status 1 but does not stop the other two
    // from being written.
    const clitest::ToolRun deep = RunTool({"export", in, "-r", "-o", (folder / "deep").string()});
    EXPECT_EQ(deep.status, 1);
    EXPECT_EQ(FilesIn(folder / "deep"),
              (std::set<std::string>{"a/composite.png", "a/layers.json", "sub/b/composite.png", "sub/b/layers.json"}));
    EXPECT_PRED2(Contains, deep.err,
                 "broken.pdd: truncated: the file header (from byte 0) ends at byte 26, past the end of the file at 4\n");
    // The three documents are a, b and broken, and the two images are the composites; the
    // layers.json files are not counted as images.
    EXPECT_PRED2(Contains, deep.err, "psd30: 3 documents (1 failed), 2 images written\n");

    // Documents and images are counted apart: refused composites, layers a document lacks, images kept from before.
    const clitest::ToolRun again = RunTool({"export", in, "-r", "-o", (folder / "deep").string(), "--type", "rgba"});
    // This run exports into the folder the previous one filled, so the two composites already
    // there are reported as kept and none as written.
    EXPECT_EQ(again.status, 1);
    EXPECT_PRED2(Contains, again.err, "psd30: 3 documents (1 failed), 0 images written, 2 kept\n");
    const clitest::ToolRun layers = RunTool({"export", kSample, (folder / "in" / "a.psd").string(), "-o",
                                             (folder / "mixed").string(), "--type", "rgba", "--layers", "1-2"});
    // a.psd has no layers, so the range 1-2 fails for it, and it is the one failed document. The
    // two failed images are tallied separately, which is why that number can exceed the failed
    // documents.
    EXPECT_EQ(layers.status, 1);
    EXPECT_PRED2(Contains, layers.err, "psd30: 2 documents (1 failed), 2 images written, 2 images failed\n");

    const clitest::ToolRun plain = RunTool({"info", in});
    EXPECT_EQ(plain.status, 0);
    // The trailing slash must not keep the path from being recognised as a directory.
    const clitest::ToolRun unreadable = RunTool({"info", (folder / "in" / "sub").string() + "/"});
    EXPECT_EQ(unreadable.status, 1);  // the directory's own broken document
    const clitest::ToolRun file = RunTool({"probe", kSample, (folder / "in").string() + "/sub/b.PSD"});
    EXPECT_EQ(file.status, 0) << file.err;
}

TEST(Conventions, DirectoriesWithoutDocumentsAreReported) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "empty");
    std::filesystem::create_directories(folder / "above" / "below");
    // The only document lies one level below "above", so a scan without -r finds nothing there,
    // yet there is something for the hint to point at.
    folder.Write("above/below/a.psd", psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(3, 2, 7)}).Build());
    const std::string empty = (folder / "empty").string(), above = (folder / "above").string();
    for (const std::string command : {"info", "export"}) {
        const clitest::ToolRun none = RunTool({command, empty, "-q"});
        EXPECT_EQ(none.status, 1) << command;
        EXPECT_EQ(none.err, "psd30: no documents found in " + empty + "\n") << command;
        // The -r hint appears only here and not for the empty folder, so it depends on what lies
        // deeper. Both messages are printed despite -q, which does not silence errors.
        const clitest::ToolRun deeper = RunTool({command, above, "-q"});
        EXPECT_EQ(deeper.status, 1) << command;
        EXPECT_EQ(deeper.err, "psd30: no documents found in " + above + " (use -r for subdirectories)\n") << command;
    }
    EXPECT_EQ(RunTool({"info", above, "-r"}).status, 0);
}

// Never a refusal for another document's directory: the path below the folder
// holding them all, then the extension, tells them apart.
TEST(Conventions, DocumentsOfTheSameStemGetDistinctDirectories) {
    ScratchFolder folder;
    const std::vector<std::uint8_t> small =
        psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(3, 2, 7)}).Build();
    std::filesystem::create_directories(folder / "in" / "a");
    std::filesystem::create_directories(folder / "in" / "b" / "deep");
    const std::string a = folder.Write("in/a/src.psd", small), b = folder.Write("in/b/deep/src.psd", small);
    folder.Write("in/b/deep/name.psd", small);
    folder.Write("in/b/deep/name.psb", small);

    // The two files share the stem src, and their nearest common folder is in/, so the outputs
    // become a/src and b/deep/src.
    const clitest::ToolRun files = RunTool({"export", a, b, "-q", "-o", (folder / "files").string()});
    EXPECT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(FilesIn(folder / "files"), (std::set<std::string>{"a/src/composite.png", "a/src/layers.json",
                                                                "b/deep/src/composite.png", "b/deep/src/layers.json"}));

    // name.psd and name.psb share both folder and stem, so each keeps its extension in its
    // directory name. The src documents are already told apart by their paths and keep the bare
    // stem.
    const clitest::ToolRun tree = RunTool({"export", (folder / "in").string(), "-r", "-q", "-o", (folder / "tree").string()});
    EXPECT_EQ(tree.status, 0) << tree.err;
    EXPECT_EQ(FilesIn(folder / "tree"),
              (std::set<std::string>{"a/src/composite.png", "a/src/layers.json", "b/deep/name.psb/composite.png",
                                     "b/deep/name.psb/layers.json", "b/deep/name.psd/composite.png",
                                     "b/deep/name.psd/layers.json", "b/deep/src/composite.png",
                                     "b/deep/src/layers.json"}));
}

TEST(Conventions, AnInputNamedTwiceIsExportedOnce) {
    ScratchFolder folder;
    // The extra "." component makes the two path strings differ while both lead to the same file,
    // so comparing the arguments as text would not catch the duplicate.
    const std::string again = (std::filesystem::path(kSample).parent_path() / "." / "sample.psd").string();
    const clitest::ToolRun run = RunTool({"export", kSample, again, "-o", folder.path().string(), "--layers", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // one document: no failure, no summary
    EXPECT_EQ(FilesIn(folder.path()),
              (std::set<std::string>{"sample/composite.png", "sample/layer-001.png", "sample/layers.json"}));
}

#ifndef _WIN32
// Writes a file into a FIFO or pipe from a child process; ended by the caller.
pid_t FeedInto(const std::string& file, const std::function<int()>& open) {
    const pid_t child = fork();
    if (child == 0) {
        // Opening happens in the child because opening a FIFO for writing blocks until a reader
        // opens it; done in the parent, it would wait for a tool that had not been started yet.
        const int descriptor = open();
        const std::vector<std::uint8_t> bytes = clitest::ReadBytes(file);
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        // _exit leaves without running the exit handlers or flushing the stdio buffers inherited
        // from the test process, which would otherwise repeat its output.
        _exit(written == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    }
    return child;
}

void End(pid_t child) {
    // The child may still be blocked in open or write if the tool failed early, so it is killed
    // before waiting; waitpid alone could hang. The wait also reaps it, so no zombie remains.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Neither a pipe nor a FIFO can be read twice or seeked: each is read once, into memory, as "-" is.
TEST(Conventions, PipesAndFifosAreReadOnce) {
    ScratchFolder folder;
    const std::filesystem::path fifo = folder / "document.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = FeedInto(kSample, [&fifo] { return ::open(fifo.c_str(), O_WRONLY); });
    const clitest::ToolRun named = RunTool({"info", fifo.string()});
    End(writer);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_PRED2(Contains, named.out, fifo.string() + ": Photoshop 3.0");
    EXPECT_PRED2(Contains, named.out, "Hidden note");

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t feeder = FeedInto(kSample, [&ends] {
        close(ends[0]);
        return ends[1];
    });
    // The parent's write end has to be closed before the tool starts. While any copy stays open,
    // the reader never sees the end of the data. The read end stays open until the tool returns,
    // because the /dev/fd path refers to it.
    close(ends[1]);
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    const clitest::ToolRun piped = RunTool({"export", path, "-o", folder.path().string(), "--layers", "none"});
    close(ends[0]);
    End(feeder);
    EXPECT_EQ(piped.status, 0) << piped.err;
    // The output directory is named after the last component of the path, so /dev/fd/5 would give
    // 5/composite.png.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / std::to_string(ends[0]) / "composite.png"));
}

// Standard input that does not begin a document is told so at once, however long it would run.
TEST(Conventions, StandardInputIsJudgedByItsFirstBytes) {
    // /dev/zero never ends, so a tool that gathered all its input before judging it would never
    // return from this call.
    const clitest::ToolRun run = clitest::RunToolWithInput({"info", "-"}, "/dev/zero");
    EXPECT_EQ(run.status, 1);
    EXPECT_PRED2(Contains, run.err, "psd30: stdin: not a Photoshop");
}
#endif

TEST(Conventions, LayerRanges) {
    struct Case {
        std::string layers;
        std::set<std::string> files;
    };
    // Numbers are zero-based and both ends of a range are included. An open range such as 2- runs
    // to the last layer, here 3, and a layer named twice, as in 1-1,1, is exported once.
    const std::vector<Case> cases = {
        {"0,2-3", {"layer-000.png", "layer-002.png", "layer-003.png", "layers.json"}},
        {"2-", {"layer-002.png", "layer-003.png", "layers.json"}},
        {"1-1,1", {"layer-001.png", "layers.json"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder, since images left by an earlier one would show up in the
        // listing.
        ScratchFolder folder;
        const clitest::ToolRun run =
            RunTool({"export", kSample, "-o", folder.path().string(), "--no-composite", "--layers", c.layers});
        EXPECT_EQ(run.status, 0) << c.layers << run.err;
        EXPECT_EQ(FilesIn(folder / "sample"), c.files) << c.layers;
    }
    ScratchFolder folder;
    // Layers 2 and 3 exist but 4 to 6 do not. The syntax is valid and only the document shows the
    // range to be too long, hence status 1 and not 2.
    const clitest::ToolRun past = RunTool({"export", kSample, "-o", folder.path().string(), "--layers", "2-6"});
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.err, "psd30: " + kSample + ": layers 2-6 do not all exist (the document has 4 layers)\n");
    const clitest::ToolRun open = RunTool({"export", kSample, "-o", ScratchFolder().path().string(), "--layers", "5-"});
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.err, "psd30: " + kSample + ": layers 5- do not exist (the document has 4 layers)\n");
    // These lists are malformed whatever the document holds: a reversed range, a missing start, a
    // non-number and an empty item.
    for (const char* bad : {"3-1", "-2", "1-x", "1,,2"}) {
        EXPECT_EQ(RunTool({"export", kSample, "--layers", bad}).status, 2) << bad;
    }
}

// The README's layers.json example is what the tool writes for the sample
// (through the default module), its source path aside.
TEST(Conventions, TheReadmesLayersJsonExampleIsTheOutput) {
    const std::string readme =
        clitest::ReadText(std::filesystem::path(kSample).parent_path().parent_path() / "README.md");
    // The first JSON block in the README is the one compared, so this example has to stay ahead of
    // any other. The 8 added below is the length of the opening fence with its newline.
    const std::size_t start = readme.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = readme.find("\n```", start + 8);
    const nlohmann::json example = nlohmann::json::parse(readme.substr(start + 8, end - start - 8));
    ScratchFolder folder;
    ASSERT_EQ(clitest::RunToolAsGiven({"export", kSample, "-o", folder.path().string(), "-q"}).status, 0);
    const nlohmann::json written = nlohmann::json::parse(clitest::ReadText(folder / "sample" / "layers.json"));
    // Only keys the example shows are checked, so the tool may write further top-level keys
    // without failing here.
    for (const auto& [key, value] : example.items()) {
        if (key == "source" || key == "layers") continue;
        EXPECT_EQ(written[key], value) << key;
    }
    ASSERT_FALSE(example["layers"].empty());
    // The example may show just some of the layers: each is looked up by its own index and must
    // then match the written layer in full.
    for (const nlohmann::json& layer : example["layers"]) {
        EXPECT_EQ(written["layers"][layer["index"].get<std::size_t>()], layer) << layer["index"];
    }
}

TEST(Conventions, JsonSaysOkAndItsSchemaVersion) {
    ScratchFolder folder;
    const std::string text = folder.Write("notes.psd", {'h', 'i'});
    // One good and one bad document in a single run: the overall ok turns false, while each entry,
    // in the order of the arguments, carries its own result.
    const clitest::ToolRun run = RunTool({"info", "--json", kSample, text});
    EXPECT_EQ(run.status, 1);
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["schemaVersion"], 2);
    EXPECT_EQ(json["ok"], false);
    ASSERT_EQ(json["documents"].size(), 2u);
    EXPECT_EQ(json["documents"][0]["ok"], true);
    EXPECT_EQ(json["documents"][0]["layers"][0]["ok"], true);
    EXPECT_EQ(json["documents"][1]["ok"], false);
    EXPECT_EQ(json["documents"][1]["error"], "not a Photoshop 3.0 file (a file of 2 bytes)");
}

#ifndef _WIN32
// On a terminal (script(1) provides one), the bar names the document and the time left
// (the image is just over the size that earns a bar); no image goes to a terminal.
TEST(Conventions, ProgressBarNamesTheDocumentAndTheTimeLeft) {
    if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
    ScratchFolder folder;
    std::vector<psdtest::Plane> planes;
    for (std::uint32_t c = 0; c < 3; ++c) {
        // The multiplication scatters the values and the shift keeps the top 8 of 32 bits, so
        // every sample fits the 8-bit depth. The term with c makes the three planes differ.
        planes.push_back(psdtest::FromFunction(2100, 2100, 8, [c](std::int32_t x, std::int32_t y) {
            return static_cast<std::uint32_t>(x * 7 + y * 13 + static_cast<std::int32_t>(c) * 101) * 2654435761u >> 24;
        }));
    }
    const std::string file = folder.Write("wide-view.psd", psdtest::CompositeDocument(psdtest::kRGB, planes).Build());
    const std::string command = "script -qec '" PSD30_TOOL_PATH " export " + file + " -o " + (folder / "out").string() +
                                " --level 9' /dev/null > " + (folder / "terminal").string() + " 2>&1";
    // With -e, script returns the exit status of the command it ran, so this checks the tool's own
    // success and not merely that a terminal was provided.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string terminal = clitest::ReadText(folder / "terminal");
    EXPECT_PRED2(Contains, terminal, "0/1 images");
    EXPECT_PRED2(Contains, terminal, " left  ");
    EXPECT_PRED2(Contains, terminal, "wide-view.psd");

    // Nor is an image written to the terminal itself.
    const std::string toTerminal = "script -qec '" PSD30_TOOL_PATH " export " + file + " -o -' /dev/null > " +
                                   (folder / "image").string() + " 2>&1";
    EXPECT_NE(std::system(toTerminal.c_str()), 0);
    EXPECT_PRED2(Contains, clitest::ReadText(folder / "image"), "standard output, which is a terminal");
}
#endif

}  // namespace
