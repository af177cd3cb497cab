// Truncation and corruption sweeps: every fixture cut at every byte, and with
// seeded random byte changes, imported whole (every layer, every candidate
// type). Whatever the damage, each operation ends with a result code of its
// own (never a crash, a leak or a stray reference), a receptor never sees a row
// that does not fit its format, and a success delivers every row.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/module/SweepHarness.h"

namespace {

class CorruptionSweep : public ::testing::TestWithParam<psdtest::NamedDocument> {
protected:
    void SetUp() override { ASSERT_NE(sweep::SweepModule(), nullptr); }
};

TEST_P(CorruptionSweep, CutAtEveryByte) {
    const sweep::Bytes& whole = GetParam().bytes;
    for (std::size_t length = 0; length < whole.size() && !HasFailure(); ++length) {
        sweep::ExpectCleanImport(sweep::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)),
                      GetParam().name + " cut to " + std::to_string(length) + " bytes");
    }
    std::cout << "[ sweep    ] " << GetParam().name << ": " << whole.size() << " truncations\n";
}

TEST_P(CorruptionSweep, SeededByteChanges) {
    constexpr int kMutants = 1000;
    const sweep::Bytes& original = GetParam().bytes;
    std::mt19937 random(0x50534433u + static_cast<std::uint32_t>(original.size()));  // the same mutants every run
    std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> changes(1, 4), byte(0, 255), bit(0, 7), kind(0, 2);
    for (int mutant = 0; mutant < kMutants && !HasFailure(); ++mutant) {
        sweep::Bytes bytes = original;
        std::string what;
        for (int n = changes(random); n > 0; --n) {
            const std::size_t at = position(random);
            switch (kind(random)) {
            case 0: bytes[at] = static_cast<std::uint8_t>(byte(random)); break;       // any value
            case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << bit(random)); break;  // one bit
            default: bytes[at] = (random() & 1) ? 0xFF : 0x00; break;                 // extremes
            }
            what += " @" + std::to_string(at) + "=" + std::to_string(bytes[at]);
        }
        sweep::ExpectCleanImport(bytes, GetParam().name + " mutant " + std::to_string(mutant) + ":" + what);
    }
    std::cout << "[ sweep    ] " << GetParam().name << ": " << kMutants << " mutants\n";
}

std::string FixtureName(const ::testing::TestParamInfo<psdtest::NamedDocument>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Fixtures, CorruptionSweep, ::testing::ValuesIn(sweep::SweepFixtures()), FixtureName);

}  // namespace
