// The corpus through the second module: for every file of the corpus its digest
// lines (CorpusDigest.h) must equal expected-modern.tsv. The module is the file
// the CMake variable PS30_MODERN_MODULE_PATH names (by default the PSDAgent of
// this build).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/module/CorpusDigest.h"

namespace {

using corpustest::CorpusFile;

const std::filesystem::path kCorpus = PS30_CORPUS_DIR;
const std::filesystem::path kModernModule = PS30_MODERN_MODULE_PATH;

bool HaveModernModule() {
    std::error_code error;
    return !kModernModule.empty() && std::filesystem::is_regular_file(kModernModule, error);
}

#ifdef PS30_HAVE_CRYPTO
std::shared_ptr<hostkit::Module> ModernModule() {
    static const std::shared_ptr<hostkit::Module> module = []() -> std::shared_ptr<hostkit::Module> {
        std::string error;
        std::shared_ptr<hostkit::Module> loaded = hostkit::Module::Load(kModernModule.string(), error);
        if (!loaded) ADD_FAILURE() << "cannot load " << kModernModule << ": " << error;
        return loaded;
    }();
    return module;
}
#endif

class ModernCorpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(ModernCorpus, DigestLinesMatchExpectedModern) {
    if (!HaveModernModule()) GTEST_SKIP() << "no second module (PS30_MODERN_MODULE_PATH)";
#ifndef PS30_HAVE_CRYPTO
    GTEST_SKIP() << "built without libcrypto: no SHA-256 for the digest lines";
#else
    ASSERT_NE(ModernModule(), nullptr);
    const CorpusFile& file = GetParam();
    corpustest::ExpectLines(corpustest::DigestLines(ModernModule(), kCorpus, file.path), file.expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, ModernCorpus,
                         ::testing::ValuesIn(corpustest::ReadExpectations(kCorpus / "expected-modern.tsv")),
                         corpustest::CorpusName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModernCorpus);

}  // namespace
