// Real documents written by other programs, imported through the loaded module:
// for every file of the corpus the digest lines (CorpusDigest.h) must equal
// expected.tsv.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/module/CorpusDigest.h"
#include "tests/module/SweepHarness.h"

namespace {

using corpustest::CorpusFile;

const std::filesystem::path kCorpus = PS30_CORPUS_DIR;

std::vector<CorpusFile> ReadExpectations() { return corpustest::ReadExpectations(kCorpus / "expected.tsv"); }

class Corpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, DigestLinesMatchExpected) {
#ifndef PS30_HAVE_CRYPTO
    GTEST_SKIP() << "built without libcrypto: no SHA-256 for the digest lines";
#else
    // Stops here when the module did not load, so that DigestLines is not handed a null module.
    ASSERT_NE(sweep::SweepModule(), nullptr);
    const CorpusFile& file = GetParam();
    corpustest::ExpectLines(corpustest::DigestLines(sweep::SweepModule(), kCorpus, file.path), file.expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(ReadExpectations()), corpustest::CorpusName);
// A missing table yields no parameters, which GoogleTest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// Covers the other direction: the parameterized test sees only files named in the table, while
// this one walks the folder and finds documents without a line.
TEST(CorpusList, EveryDocumentHasExpectations) {
    // Checked first because the directory iterator below throws when the folder is missing.
    if (!std::filesystem::is_directory(kCorpus / "files")) GTEST_SKIP() << "no corpus at " << kCorpus;
    std::set<std::string> expected;
    for (const CorpusFile& file : ReadExpectations()) expected.insert(file.path);
    std::size_t documents = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus / "files")) {
        if (!entry.is_regular_file()) continue;
        ++documents;
        const std::string relative = entry.path().lexically_relative(kCorpus / "files").generic_string();
        EXPECT_EQ(expected.count(relative), 1u) << relative << " has no line in expected.tsv";
    }
    // Catches table entries without a document: with five documents all listed and six paths in
    // the table, only this check fails.
    EXPECT_EQ(documents, expected.size());
}

}  // namespace
