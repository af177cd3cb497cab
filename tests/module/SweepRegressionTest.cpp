// Inputs that once broke the import (found by the fuzzers or the sweeps), kept
// in tests/regressions/ and replayed with the checks every input must pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
    }
    ASSERT_FALSE(inputs.empty());
    std::sort(inputs.begin(), inputs.end());  // a run's reports in the same order every time
    for (const std::filesystem::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const sweep::Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        sweep::ExpectCleanImport(bytes, input.filename().string());
    }
}

}  // namespace
