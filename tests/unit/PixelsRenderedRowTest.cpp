// Rows of the rendered composite into the delivered layouts: straight RGBA
// kept, colour flattened over white, gray levels, inks without black, 16-bit
// samples narrowed to their high byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pixels/RenderedComposite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Wide(const std::vector<std::uint16_t>& samples) {
    Bytes bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

Bytes Convert(RenderedTarget target, bool wideIn, bool wideOut, int components, const Bytes& rendered) {
    RenderedLayout layout;
    layout.target = target;
    layout.wideInput = wideIn;
    layout.wideOutput = wideOut;
    layout.width = static_cast<std::int32_t>(rendered.size() / (wideIn ? 8 : 4));
    layout.inputRowBytes = static_cast<std::int32_t>(rendered.size());
    layout.outputRowBytes = layout.width * components * (wideOut ? 2 : 1);
    Bytes delivered(static_cast<std::size_t>(layout.outputRowBytes), 0xEE);
    ConvertRenderedRow(layout, rendered.data(), delivered.data());
    return delivered;
}

TEST(PixelsRenderedRow, EachTargetFromStraightRgba) {
    // Opaque (10, 20, 30), then (200, 100, 0) at alpha 51, then transparent.
    const Bytes rendered = {10, 20, 30, 255, 200, 100, 0, 51, 0, 0, 0, 0};
    struct Case {
        RenderedTarget target;
        int components;
        Bytes expected;
    };
    // Over white: (c x 51 + 255 x 204 + 127) / 255.
    const Case cases[] = {
        {RenderedTarget::kRgba, 4, rendered},
        {RenderedTarget::kRgb, 3, {10, 20, 30, 244, 224, 204, 255, 255, 255}},
        {RenderedTarget::kGray, 1, {10, 244, 255}},
        {RenderedTarget::kGrayAlpha, 2, {10, 255, 200, 51, 0, 0}},
        {RenderedTarget::kInks, 4, {10, 20, 30, 255, 244, 224, 204, 255, 255, 255, 255, 255}},
        {RenderedTarget::kInksAlpha, 5, {10, 20, 30, 255, 255, 200, 100, 0, 255, 51, 0, 0, 0, 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.target));
        EXPECT_EQ(Convert(c.target, false, false, c.components, rendered), c.expected);
    }
}

TEST(PixelsRenderedRow, SixteenBitSamples) {
    // (0x1234, 0x8000, 0xFFFF) at alpha 0x8000.
    const Bytes rendered = Wide({0x1234, 0x8000, 0xFFFF, 0x8000});
    // Over white in 16 bits: (c x 32768 + 65535 x 32767 + 32767) / 65535.
    const std::uint16_t red = static_cast<std::uint16_t>((std::uint64_t{0x1234} * 32768 + 65535ull * 32767 + 32767) / 65535);
    const std::uint16_t green = static_cast<std::uint16_t>((std::uint64_t{0x8000} * 32768 + 65535ull * 32767 + 32767) / 65535);
    EXPECT_EQ(Convert(RenderedTarget::kRgb, true, true, 3, rendered), Wide({red, green, 0xFFFF}));
    // Narrowed: the high byte, flattened or straight.
    EXPECT_EQ(Convert(RenderedTarget::kRgb, true, false, 3, rendered),
              (Bytes{static_cast<std::uint8_t>(red >> 8), static_cast<std::uint8_t>(green >> 8), 0xFF}));
    EXPECT_EQ(Convert(RenderedTarget::kRgba, true, false, 4, rendered), (Bytes{0x12, 0x80, 0xFF, 0x80}));
}

}  // namespace
