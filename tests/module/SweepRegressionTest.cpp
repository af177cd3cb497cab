// Inputs that once broke the import (found by the fuzzers or the sweeps), kept
// in tests/regressions/ and replayed with the checks every input must pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostkit/Folders.h"
#include "tests/module/SweepHarness.h"

namespace {

std::filesystem::path RegressionsDir() {
#ifdef PS30_REGRESSIONS_DIR
    return PS30_REGRESSIONS_DIR;
#else
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "regressions";
#endif
}

TEST(Regressions, EveryKeptInputImportsCleanly) {
    ASSERT_NE(sweep::SweepModule(), nullptr);
    const std::filesystem::path dir = RegressionsDir();
    ASSERT_TRUE(hostkit::IsFolder(dir)) << dir;
    std::vector<std::filesystem::path> inputs;
    for (const std::filesystem::path& file : hostkit::ListFiles(dir, false)) {
        if (file.filename() != "README.md") inputs.push_back(file);
    }
    ASSERT_FALSE(inputs.empty());
    for (const std::filesystem::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const sweep::Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        sweep::ExpectCleanImport(bytes, input.filename().string());
    }
}

}  // namespace
