// A file of a few hundred bytes that claims a 30,000 × 30,000 image must fail
// at once: the module may reserve the pixel buffer, but it must not touch more
// of it than the rows it actually decodes, nor read more than the file holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "hostkit/Environment.h"
#include "hostkit/Import.h"
#include "tests/module/SweepHarness.h"
#include "tests/support/PsdBuilder.h"

namespace {

constexpr std::uint32_t kHuge = 30000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The process's peak resident size since the last reset, in bytes (Linux only).
class PeakResidentMemory {
public:
    // Resets the peak to the current size; false where the system cannot.
    static bool Reset() {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        return static_cast<bool>(clear.flush());
    }
    static std::optional<std::uint64_t> Read() {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key) {
            if (key == "VmHWM:") {
                std::uint64_t kilobytes = 0;
                status >> kilobytes;
                return kilobytes * 1024;
            }
            status.ignore(1 << 12, '\n');
        }
        return std::nullopt;
    }
};

struct HugeCase {
    const char* name;
    psdtest::Bytes bytes;
};

psdtest::Bytes SomeBytes(std::size_t n) {
    psdtest::Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37);
    return bytes;
}

std::vector<HugeCase> HugeCases() {
    std::vector<HugeCase> cases;
    const auto composite = [](std::uint16_t mode, std::uint16_t channels, std::uint16_t depth, std::uint16_t code) {
        psdtest::Document doc;
        doc.header.channels = channels;
        doc.header.height = kHuge;
        doc.header.width = kHuge;
        doc.header.depth = depth;
        doc.header.mode = mode;
        psdtest::Bytes data;
        psdtest::PutUInt16(data, code);
        psdtest::PutBytes(data, SomeBytes(300));  // a row or two's beginning, or the start of a row table
        doc.composite.raw = data;
        return doc.Build();
    };
    cases.push_back({"gray raw", composite(psdtest::kGrayscale, 1, 8, 0)});
    cases.push_back({"gray 16-bit raw", composite(psdtest::kGrayscale, 1, 16, 0)});
    cases.push_back({"gray PackBits", composite(psdtest::kGrayscale, 1, 8, 1)});
    cases.push_back({"RGB raw", composite(psdtest::kRGB, 3, 8, 0)});

    // A small document with one huge layer whose channel holds a few bytes.
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(2, 2, 9)});
    psdtest::Layer layer;
    layer.bottom = static_cast<std::int32_t>(kHuge);
    layer.right = static_cast<std::int32_t>(kHuge);
    psdtest::Bytes channel;
    psdtest::PutUInt16(channel, 0);
    psdtest::PutBytes(channel, SomeBytes(200));
    layer.channels.push_back({.id = 0, .data = channel, .length = {}});
    doc.layers.layers.push_back(layer);
    cases.push_back({"huge layer", doc.Build()});
    return cases;
}

TEST(HugeClaim, FailsTouchingOnlyAFewRows) {
    ASSERT_NE(sweep::SweepModule(), nullptr);
    for (const HugeCase& c : HugeCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 1000u);
        hostkit::Environment environment(sweep::SweepModule());
        hostkit::ImportOptions options;
        options.probe = false;
        options.storeRows = false;

        const bool measured = PeakResidentMemory::Reset();
        const std::optional<std::uint64_t> before = PeakResidentMemory::Read();
        const hostkit::ImportResult result = hostkit::ImportBytes(environment, c.bytes, options);
        const std::optional<std::uint64_t> peak = PeakResidentMemory::Read();

        ASSERT_EQ(result.attachResult, kKroOk);
        ASSERT_FALSE(result.images.empty());
        bool someHuge = false;
        for (const hostkit::ImportedImage& image : result.images) {
            if (!image.beginFormat || image.beginFormat->height != static_cast<std::int32_t>(kHuge)) continue;
            someHuge = true;
            EXPECT_NE(image.result, kKroOk);
            EXPECT_NE(KroResultName(image.result), nullptr) << sweep::ResultText(image.result);
            EXPECT_EQ(image.rowCount, 0);
        }
        EXPECT_TRUE(someHuge) << "no transfer of the huge image was begun";
        // Bounded work: no more read than the file holds, once per operation.
        const auto operations = static_cast<std::int64_t>(1 + result.images.size());
        EXPECT_LE(environment.accounting().streamBytesRead, operations * static_cast<std::int64_t>(c.bytes.size()));
        if (measured && before && peak) {
            // The claim is 900 MB and up; a few rows are 60 KB. Allow for the
            // allocator's own pages and huge pages, and under AddressSanitizer
            // for the shadow it writes when the buffer is made and freed (an
            // eighth of the buffer, touched by the sanitizer, not the module).
            const std::uint64_t shadow = kAddressSanitizer ? environment.handles().PeakBytes() / 8 : 0;
            EXPECT_LT(*peak - *before, (std::uint64_t{32} << 20) + shadow)
                << "peak resident memory grew by " << (*peak - *before);
        }
        EXPECT_EQ(environment.LeakReport(), "");
    }
}

}  // namespace
