// The CMYK-to-RGB kernels: the black folded into each ink on the file's own
// samples, against the fold on inverted samples that the storing branch does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pixels/InterleaveKernels.h"

namespace {

// The level from inverted samples (ink amounts), as the black-folding store computes it.
std::uint8_t LevelFromInvertedInks(unsigned ink, unsigned black) {
    return static_cast<std::uint8_t>(255 - std::min(255u, (255 - ink) + (255 - black)));
}

TEST(InkInterleaveTest, LevelEqualsTheFoldOnInvertedSamplesForEveryPair) {
    for (unsigned ink = 0; ink < 256; ++ink)
        for (unsigned black = 0; black < 256; ++black)
            ASSERT_EQ(LevelFromInks(static_cast<std::uint8_t>(ink), static_cast<std::uint8_t>(black)),
                      LevelFromInvertedInks(ink, black))
                << "ink " << ink << " black " << black;
}

// Rows of every length around the vector widths, with and without alpha, and
// not a byte written past the last pixel.
TEST(InkInterleaveTest, RowsMatchThePixelByPixelFold) {
    std::uint32_t seed = 7;
    auto next = [&] { return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24); };
    for (std::int32_t components : {3, 4}) {
        for (std::size_t width : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{31}, std::size_t{32},
                                  std::size_t{33}, std::size_t{64}, std::size_t{97}, std::size_t{4099}}) {
            SCOPED_TRACE(testing::Message() << components << " components, width " << width);
            std::vector<std::uint8_t> planes[5];
            for (auto& plane : planes) {
                plane.resize(width);
                for (auto& v : plane) v = next();
            }
            const std::uint8_t* sources[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[4].data()};
            const std::size_t bytes = width * static_cast<std::size_t>(components);
            std::vector<std::uint8_t> pixels(bytes + 16, 0xEE);
            InterleaveCmykRow(pixels.data(), components, sources, planes[3].data(), width);
            for (std::size_t i = 0; i < width; ++i) {
                const std::uint8_t* p = pixels.data() + i * static_cast<std::size_t>(components);
                for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c], LevelFromInvertedInks(planes[c][i], planes[3][i])) << i;
                if (components == 4) {
                    ASSERT_EQ(p[3], planes[4][i]) << i;
                }
            }
            for (std::size_t i = bytes; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0xEE) << "past the row at " << i;
        }
    }
}

}  // namespace
