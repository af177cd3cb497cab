// An image the compositor works on: rows of interleaved straight samples (the
// colour channels, then alpha), in one block of the host's handle service.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "document/HostHandle.h"
#include "host/KroInterfaces.h"
#include "render/CompositeRow.h"

// The largest sample of each working depth: 8-bit and 16-bit integers, floats as 1.
template <typename Sample>
constexpr float SampleMaximum() {
    if constexpr (std::is_same_v<Sample, std::uint8_t>)
        return 255.0f;
    else if constexpr (std::is_same_v<Sample, std::uint16_t>)
        return 65535.0f;
    else
        return 1.0f;
}
// A sample as a fraction of its depth's largest, and back (held to 0..1 and
// rounded to the nearest integer sample; floats are taken as they are).
template <typename Sample>
float UnitOf(Sample v) {
    return static_cast<float>(v) / SampleMaximum<Sample>();
}
template <typename Sample>
Sample SampleOf(float v) {
    if constexpr (std::is_same_v<Sample, float>)
        return v;
    else
        return static_cast<Sample>(std::clamp(v, 0.0f, 1.0f) * SampleMaximum<Sample>() + 0.5f);
}
template <typename Sample>
constexpr Sample OpaqueSample() {
    if constexpr (std::is_same_v<Sample, float>)
        return 1.0f;
    else
        return static_cast<Sample>(SampleMaximum<Sample>());
}

// Where an image lies on the canvas, in document coordinates (right and bottom excluded).
// The most pixels on a side any document has.
inline constexpr std::int64_t kLargestSide = 300000;

struct PixelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    // Sides are measured wide: a rectangle from a file may span any two
    // 32-bit values, which Plausible() then refuses.
    std::int64_t WideWidth() const { return right > left ? std::int64_t{right} - left : 0; }
    std::int64_t WideHeight() const { return bottom > top ? std::int64_t{bottom} - top : 0; }
    bool Plausible() const { return WideWidth() <= kLargestSide && WideHeight() <= kLargestSide; }
    std::int32_t Width() const { return static_cast<std::int32_t>(WideWidth() <= kLargestSide ? WideWidth() : 0); }
    std::int32_t Height() const { return static_cast<std::int32_t>(WideHeight() <= kLargestSide ? WideHeight() : 0); }
    bool Empty() const { return Width() == 0 || Height() == 0; }
};

inline PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    PixelRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
                a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.Empty()) r = PixelRect{};
    return r;
}

template <typename Sample>
class WorkImage {
public:
    explicit WorkImage(IKroHandles* handles) : block_(handles) {}

    // A cleared (transparent, all zero) image of `channels` samples a pixel
    // over rect; false, holding nothing, when the block is refused or the
    // rectangle is wider or taller than any document.
    bool Allocate(const PixelRect& rect, int channels) {
        if (!rect.Plausible()) {
            Free();
            return false;
        }
        rect_ = rect;
        channels_ = channels;
        const std::uint64_t bytes =
            std::uint64_t(rect.Width()) * std::uint64_t(rect.Height()) * std::uint64_t(channels) * sizeof(Sample);
        if (!block_.Allocate(bytes)) {
            rect_ = PixelRect{};
            return false;
        }
        std::memset(block_.Data(), 0, static_cast<std::size_t>(bytes));
        return true;
    }
    // Takes a block that already holds rect's rows in the working form.
    void Adopt(HostHandle&& block, const PixelRect& rect, int channels) {
        block_ = std::move(block);
        rect_ = rect;
        channels_ = channels;
    }
    void Free() {
        block_.Free();
        rect_ = PixelRect{};
    }

    const PixelRect& Rect() const { return rect_; }
    int Channels() const { return channels_; }
    bool Held() const { return block_.Data() != nullptr; }
    std::size_t RowSamples() const { return std::size_t(rect_.Width()) * std::size_t(channels_); }
    // Row y and column x in document coordinates (within Rect()).
    Sample* At(std::int32_t x, std::int32_t y) {
        return reinterpret_cast<Sample*>(block_.Data()) +
               (std::size_t(y - rect_.top) * std::size_t(rect_.Width()) + std::size_t(x - rect_.left)) *
                   std::size_t(channels_);
    }
    const Sample* At(std::int32_t x, std::int32_t y) const { return const_cast<WorkImage*>(this)->At(x, y); }

private:
    HostHandle block_;
    PixelRect rect_;
    int channels_ = 0;
};
