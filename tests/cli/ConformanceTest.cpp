// psd30 digest over the whole corpus equals the expected lines, in order.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/ToolRunner.h"

namespace {

TEST(Conformance, DigestOfEveryCorpusFileMatchesExpected) {
    const std::filesystem::path corpus = PS30_CORPUS_DIR;
    const std::filesystem::path expectedFile = corpus / "expected.tsv";
    if (!std::filesystem::exists(expectedFile)) GTEST_SKIP() << "no corpus at " << corpus;
#ifdef _WIN32
    // One command line naming every corpus file exceeds what cmd.exe accepts;
    // the Windows check compares the whole corpus file by file instead.
    GTEST_SKIP() << "the corpus command line is too long for cmd.exe";
#endif
    const std::vector<std::string> expected = clitest::Lines(clitest::ReadText(expectedFile));

    // Paths relative to files/, as the expectations name them: run from there.
    std::vector<std::string> arguments = {"digest"};
    for (const std::string& line : expected) {
        const std::string file = line.substr(0, line.find('\t'));
        if (arguments.back() != file) arguments.push_back(file);
    }
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(corpus / "files");
    const clitest::ToolRun run = clitest::RunTool(arguments);
    std::filesystem::current_path(before);

    const std::vector<std::string> actual = clitest::Lines(run.out);
    ASSERT_EQ(actual.size(), expected.size()) << run.err;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]);
}

}  // namespace
