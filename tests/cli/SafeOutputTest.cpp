// Safe output end to end (POSIX): an interrupted export leaves no partial
// file and no empty directory, links and non-regular files are never written
// through, a full disk leaves nothing behind, and --force replaces a
// document's outputs as a set.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A document whose composite takes a while to encode: noisy RGB, no layers.
std::vector<std::uint8_t> LargeDocument() {
    constexpr std::int32_t kSide = 3000;
    const auto noise = [](std::uint32_t seed) {
        return [seed](std::int32_t x, std::int32_t y) {
            std::uint32_t v =
                static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^ seed;
            v ^= v >> 13;
            return v * 2246822519u >> 24;
        };
    };
    return psdtest::CompositeDocument(psdtest::kRGB, {psdtest::FromFunction(kSide, kSide, 8, noise(1)),
                                                      psdtest::FromFunction(kSide, kSide, 8, noise(2)),
                                                      psdtest::FromFunction(kSide, kSide, 8, noise(3))})
        .Build();
}

// Starts the tool; its output goes to /dev/null.
pid_t StartTool(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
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
