// Safe output end to end (POSIX): an interrupted export leaves no partial
// file and no empty directory, links and non-regular files are never written
// through, a full disk leaves nothing behind, and --force replaces a
// document's outputs as a set.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "tests/cli/PngReader.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::RunTool;
using clitest::ScratchFolder;
using clitest::Contains;
using clitest::EntriesIn;

const std::string kSample = PS30_SAMPLE_PATH;

bool AnyPartialFile(const std::filesystem::path& directory) {
    for (const std::string& name : EntriesIn(directory)) {
        if (name.ends_with(".part")) return true;
    }
    return false;
}

psdtest::Plane Noise(std::int32_t side, std::uint32_t seed) {
    return psdtest::FromFunction(side, side, 8, [seed](std::int32_t x, std::int32_t y) {
        std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^ seed;
        v ^= v >> 13;
        return v * 2246822519u >> 24;
    });
}

// A document whose composite takes a while to encode: noisy RGB, no layers.
std::vector<std::uint8_t> LargeDocument() {
    constexpr std::int32_t kSide = 3000;
    return psdtest::CompositeDocument(psdtest::kRGB, {Noise(kSide, 1), Noise(kSide, 2), Noise(kSide, 3)}).Build();
}

// A noisy composite and noisy layers: an export makes directories and several files in turn.
std::vector<std::uint8_t> SeveralImagesDocument() {
    constexpr std::int32_t kSide = 900, kLayers = 3, kLayerSide = 600;
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kRGB, {Noise(kSide, 1), Noise(kSide, 2), Noise(kSide, 3)});
    for (std::uint32_t i = 0; i < kLayers; ++i) {
        doc.layers.layers.push_back(psdtest::MakeLayer(0, 0, kLayerSide, kLayerSide,
                                                       {{0, Noise(kLayerSide, 3 * i + 4)},
                                                        {1, Noise(kLayerSide, 3 * i + 5)},
                                                        {2, Noise(kLayerSide, 3 * i + 6)}}));
    }
    return doc.Build();
}

// Starts the tool, with the signals' default actions and no core dump; its output goes to /dev/null.
pid_t StartTool(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::vector<char*> argv;
        std::string tool = PSD30_TOOL_PATH;
        argv.push_back(tool.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

TEST(SafeOutput, InterruptLeavesNoPartialFileAndNoEmptyDirectory) {
    ScratchFolder folder;
    const std::string file = folder.Write("large.psd", LargeDocument());
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::filesystem::path out = folder / "out";
        const pid_t child = StartTool({"export", file, "-o", out.string(), "--level", "9"});
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!AnyPartialFile(out) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(AnyPartialFile(out)) << "the export never began writing";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(EntriesIn(folder.path()), (std::set<std::string>{"large.psd"}));  // out/ and out/large/ gone too
    }
}

std::map<std::string, std::vector<std::uint8_t>> FileContents(const std::filesystem::path& directory) {
    std::map<std::string, std::vector<std::uint8_t>> contents;
    for (const std::string& name : clitest::FilesIn(directory)) contents[name] = clitest::ReadBytes(directory / name);
    return contents;
}

// What an interrupted run left must be part of what a whole run writes: whole
// files under their final names, no temporary file, and no directory the run made empty.
void ExpectOnlyWholeFiles(const std::filesystem::path& out,
                          const std::map<std::string, std::vector<std::uint8_t>>& whole) {
    if (!std::filesystem::exists(out)) return;
    for (const std::string& name : EntriesIn(out)) {
        const std::filesystem::path entry = out / name;
        if (std::filesystem::is_directory(entry)) {
            EXPECT_FALSE(std::filesystem::is_empty(entry)) << name << " is an empty directory";
            continue;
        }
        const auto found = whole.find(name);
        ASSERT_NE(found, whole.end()) << name << " is no file of the export";
        EXPECT_TRUE(clitest::ReadBytes(entry) == found->second) << name << " is not whole";
    }
    EXPECT_FALSE(std::filesystem::is_empty(out)) << "the output directory is left empty";
}

// Each of the four signals, at moments spread over a whole export (a seeded
// schedule, so that a failure can be run again).
TEST(SafeOutput, InterruptsAtAnyMomentLeaveOnlyWholeFiles) {
    ScratchFolder folder;
    const std::string file = folder.Write("several.psd", SeveralImagesDocument());
    const std::filesystem::path out = folder / "out" / "nested";
    const std::vector<std::string> arguments = {"export",  file,    "-o",     out.string(), "--plugin",
                                                PS30_MODULE_PATH, "--level", "6", "--jobs", "2"};

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunTool(arguments).status, 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    const std::map<std::string, std::vector<std::uint8_t>> wholeFiles = FileContents(folder / "out");
    ASSERT_EQ(wholeFiles.size(), 5u);
    std::filesystem::remove_all(folder / "out");

    constexpr int kRuns = 20;
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::mt19937 schedule(20);
    std::uniform_int_distribution<std::int64_t> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 6 / 5);
    for (int run = 0; run < kRuns; ++run) {
        const int signal = kSignals[run % 4];
        const std::int64_t delay = moment(schedule);
        SCOPED_TRACE("run " + std::to_string(run) + " of a " + std::to_string(whole / std::chrono::milliseconds(1)) + " ms export: signal " + std::to_string(signal) + " after " +
                     std::to_string(delay) + " us");
        const pid_t child = StartTool(arguments);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status;
        ExpectOnlyWholeFiles(folder / "out", wholeFiles);
        std::filesystem::remove_all(folder / "out");
    }
}

// More documents in one run than the interrupt handler has marks: each
// document's directories are given back as it ends. Nested folders, so that
// directories made for several documents are shared; interrupted at moments
// spread over the run, it still leaves only whole files and no empty directory.
TEST(SafeOutput, ManyDocumentsExportInOneRun) {
    ScratchFolder folder;
    constexpr int kFolders = 30, kPerFolder = 10;  // 300 documents, 300 directories of their own and 30 above them
    for (int f = 0; f < kFolders; ++f) {
        std::filesystem::create_directories(folder / "in" / ("f" + std::to_string(f)));
        for (int d = 0; d < kPerFolder; ++d) {
            const auto value = static_cast<std::uint16_t>(f * kPerFolder + d);
            folder.Write("in/f" + std::to_string(f) + "/d" + std::to_string(d) + ".psd",
                         psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(3, 2, value % 256),
                                                                    psdtest::Fill(3, 2, value / 256),
                                                                    psdtest::Fill(3, 2, 7)})
                             .Build());
        }
    }
    const std::filesystem::path out = folder / "out";
    const std::vector<std::string> arguments = {"export", (folder / "in").string(), "-r", "-o", out.string(), "-q"};
    const auto started = std::chrono::steady_clock::now();
    const clitest::ToolRun run = RunTool(arguments);
    const auto whole = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, std::vector<std::uint8_t>> wholeFiles = FileContents(out);
    EXPECT_EQ(wholeFiles.size(), 2u * kFolders * kPerFolder);  // composite.png and layers.json each
    EXPECT_TRUE(wholeFiles.contains("f29/d9/composite.png"));
    std::filesystem::remove_all(out);

    std::mt19937 schedule(7);
    std::uniform_int_distribution<std::int64_t> moment(
        std::chrono::duration_cast<std::chrono::microseconds>(whole).count() / 4,
        std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::int64_t delay = moment(schedule);
        SCOPED_TRACE("SIGINT after " + std::to_string(delay) + " us");
        const pid_t child = StartTool(arguments);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ExpectOnlyWholeFiles(out, wholeFiles);
        std::filesystem::remove_all(out);
    }
}

// The temporary files of a run that ended without its cleanup (killed, the
// machine stopped) go with the next run that writes there, once their process is gone.
TEST(SafeOutput, TemporaryFilesOfAnEndedRunAreRemoved) {
    ScratchFolder folder;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string gone = std::to_string(ended), running = std::to_string(getppid());
    std::filesystem::create_directories(folder / "sample");
    const std::vector<std::string> left = {".composite.png." + gone + "-0-0.part", ".Sun.png." + gone + "-12-1.part"};
    const std::vector<std::string> kept = {".layer-001.png." + running + "-0-0.part", ".notes." + gone + ".part",
                                           "composite.png." + gone + "-0-0.part"};
    for (const std::string& name : left) folder.Write("sample/" + name, {'x'});
    for (const std::string& name : kept) folder.Write("sample/" + name, {'x'});

    const clitest::ToolRun run = RunTool({"export", kSample, "-o", folder.path().string(), "--layers", "none"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : left) {
        EXPECT_FALSE(std::filesystem::exists(folder / "sample" / name)) << name;
        EXPECT_PRED2(Contains, run.err, "removed " + (folder / "sample" / name).string() + ", left by an ended export");
    }
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(folder / "sample" / name)) << name;
}

TEST(SafeOutput, NeverWritesThroughALinkOrOverANonRegularFile) {
    ScratchFolder folder;
    const std::string out = folder.path().string();
    const std::filesystem::path victim = folder / "victim.txt";
    folder.Write("victim.txt", {'k', 'e', 'e', 'p'});
    std::filesystem::create_directories(folder / "sample");
    std::filesystem::create_symlink(victim, folder / "sample" / "composite.png");
    std::filesystem::create_directory(folder / "sample" / "layer-000.png");

    const clitest::ToolRun run = RunTool({"export", kSample, "-o", out, "--layers", "0", "--force"});
    EXPECT_EQ(run.status, 1);
    EXPECT_PRED2(
        Contains, run.err,
        (folder / "sample" / "composite.png").string() + " is a symbolic link; the tool does not write through links");
    EXPECT_PRED2(Contains, run.err,
                 (folder / "sample" / "layer-000.png").string() + " exists and is not a regular file");
    EXPECT_EQ(clitest::ReadText(victim), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "sample" / "composite.png"));

    // A link where the document's directory would be is refused the same way.
    std::filesystem::remove_all(folder / "sample");
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "sample");
    const clitest::ToolRun linked = RunTool({"export", kSample, "-o", out});
    EXPECT_EQ(linked.status, 1);
    EXPECT_PRED2(Contains, linked.err, "is a symbolic link");
    EXPECT_TRUE(EntriesIn(folder / "elsewhere").empty());
}

TEST(SafeOutput, ForceReplacesTheSetAndRemovesTheEarlierRunsLeftovers) {
    ScratchFolder folder;
    const std::string out = folder.path().string();
    ASSERT_EQ(RunTool({"export", kSample, "-o", out}).status, 0);
    const std::filesystem::path directory = folder / "sample";
    folder.Write("sample/notes.txt", {'m', 'i', 'n', 'e'});  // not the tool's: stays

    // The composite fails this time (the type is not offered): the old one must not stay beside the new layers.
    const clitest::ToolRun run =
        RunTool({"export", kSample, "-o", out, "--force", "--type", "rgba", "--layers", "1-2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_PRED2(Contains, run.err, "composite: type 1 (rgba) is not offered");
    EXPECT_EQ(EntriesIn(directory),
              (std::set<std::string>{"layer-001.png", "layer-002.png", "layers.json", "notes.txt"}));
}

TEST(SafeOutput, OutputThatNamesAFileIsRefusedInWords) {
    ScratchFolder folder;
    const std::string file = folder.Write("afile", {'x'});
    const clitest::ToolRun run = RunTool({"export", kSample, "-o", file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "psd30: -o names a file, not a directory: " + file + "\n");
}

// A disk with room for a few kilobytes only: a private tmpfs in a mount
// namespace of the test's own, where the machine allows one.
TEST(SafeOutput, FullDiskLeavesNothingBehind) {
    ScratchFolder folder;
    const std::filesystem::path mount = folder / "small";
    std::filesystem::create_directory(mount);
    const std::string document = folder.Write("large.psd", LargeDocument());
    const std::string setup =
        "unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o size=256k tmpfs " + mount.string() + " && ";
    if (std::system((setup + "true' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no private tmpfs on this machine";
    const std::string command = setup + PSD30_TOOL_PATH " export " + document + " " + kSample + " -o " +
                                mount.string() + " >/dev/null 2>" + (folder / "err").string() + "; echo $? > " +
                                (folder / "status").string() + "; " + "ls -A " + mount.string() + " > " +
                                (folder / "left").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string err = clitest::ReadText(folder / "err");
    EXPECT_EQ(clitest::ReadText(folder / "status"), "1\n");
    EXPECT_PRED2(Contains, err, "large.psd: composite: cannot write");
    EXPECT_PRED2(Contains, err, "No space left on device");
    // The small sample fits: its directory stays, the large document leaves nothing.
    EXPECT_EQ(clitest::ReadText(folder / "left"), "sample\n");
}

TEST(SafeOutput, StandardOutputToAFullDeviceFails) {
    const std::string command =
        std::string(PSD30_TOOL_PATH) + " export " + kSample + " --layers none -o - >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace
