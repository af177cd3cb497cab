// The corpus through the second module: for every file of the corpus its digest
// lines (CorpusDigest.h) must equal expected-modern.tsv. The module is the file
// the CMake variable PS30_MODERN_MODULE_PATH names (by default the PSDAgent of
// this build). A document whose version info marks its stored composite as a
// placeholder, and which has layers, gets its composite rendered from the
// layers: the table's composite line for it no longer holds, and the
// composite must come as the rendered one (RGBA: type 1, or type 6 with four
// components) instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

#ifdef PS30_HAVE_CRYPTO
bool IsCompositeLine(const std::string& line) { return line.find("\tcomposite\t") != std::string::npos; }

bool HasLayerLines(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.find("\tlayer:") != std::string::npos; });
}

// "0\t1\t...\t4\t8" or "0\t6\t...\t4\t16": delivered, RGBA.
void ExpectRenderedComposite(const std::string& line) {
    std::vector<std::string> fields;
    for (std::size_t at = 0, next = 0; next != std::string::npos; at = next + 1) {
        next = line.find('\t', at);
        fields.push_back(line.substr(at, next == std::string::npos ? next : next - at));
    }
    ASSERT_GE(fields.size(), 9u) << line;
    EXPECT_EQ(fields[2], "0") << line;
    EXPECT_TRUE((fields[3] == "1" && fields[8] == "8") || (fields[3] == "6" && fields[8] == "16")) << line;
    EXPECT_EQ(fields[7], "4") << line;
}

// Takes the composite lines out of lines.
std::vector<std::string> TakeCompositeLines(std::vector<std::string>& lines) {
    std::vector<std::string> taken;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(taken), IsCompositeLine);
    std::erase_if(lines, IsCompositeLine);
    return taken;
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
    std::vector<std::string> actual = corpustest::DigestLines(ModernModule(), kCorpus, file.path);
    std::vector<std::string> expected = file.expected;
    if (corpustest::MarksPlaceholderComposite(kCorpus / "files" / file.path) && HasLayerLines(expected)) {
        TakeCompositeLines(expected);
        const std::vector<std::string> rendered = TakeCompositeLines(actual);
        ASSERT_EQ(rendered.size(), 1u) << file.path;
        ExpectRenderedComposite(rendered.front());
    }
    corpustest::ExpectLines(actual, expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, ModernCorpus,
                         ::testing::ValuesIn(corpustest::ReadExpectations(kCorpus / "expected-modern.tsv")),
                         corpustest::CorpusName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModernCorpus);

}  // namespace
