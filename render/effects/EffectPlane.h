// One-channel float planes over rectangles of the document: the layer's
// coverage and the masks effects draw with. The caller owns the samples (a
// span of its scratch); a plane reads 0, or the value it is told, outside.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

struct PlaneRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;

    std::int32_t Right() const { return left + width; }
    std::int32_t Bottom() const { return top + height; }
    std::size_t Area() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
    bool Contains(std::int32_t x, std::int32_t y) const { return x >= left && x < Right() && y >= top && y < Bottom(); }
    PlaneRect Grown(std::int32_t by) const { return {left - by, top - by, width + 2 * by, height + 2 * by}; }
};

struct Plane {
    float* samples = nullptr;
    PlaneRect rect;
    float outside = 0;  // the value beyond the rectangle

    float* Row(std::int32_t y) { return samples + static_cast<std::size_t>(y - rect.top) * rect.width; }
    const float* Row(std::int32_t y) const { return samples + static_cast<std::size_t>(y - rect.top) * rect.width; }
    float At(std::int32_t x, std::int32_t y) const {
        return rect.Contains(x, y) ? Row(y)[x - rect.left] : outside;
    }
    std::span<float> All() { return {samples, rect.Area()}; }
};

// Carves planes and rows from the caller's scratch, front to back.
class ScratchCarver {
public:
    explicit ScratchCarver(std::span<float> scratch) : scratch_(scratch) {}
    // Empty when the scratch is used up (the caller gave less than it was told to).
    std::span<float> Take(std::size_t count) {
        if (count > scratch_.size() - used_) return {};
        const std::span<float> taken = scratch_.subspan(used_, count);
        used_ += count;
        return taken;
    }
    bool TakePlane(PlaneRect rect, float outside, Plane& plane) {
        const std::span<float> samples = Take(rect.Area());
        if (samples.size() != rect.Area()) return false;
        plane = {samples.data(), rect, outside};
        return true;
    }

private:
    std::span<float> scratch_;
    std::size_t used_ = 0;
};
