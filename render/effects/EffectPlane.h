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
    PlaneRect Moved(std::int32_t dx, std::int32_t dy) const { return {left + dx, top + dy, width, height}; }
    bool Empty() const { return width <= 0 || height <= 0; }
};

// The common part of two rectangles (empty, at a's corner, where they do not meet).
inline PlaneRect Intersect(PlaneRect a, PlaneRect b) {
    const std::int32_t left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    const std::int32_t right = std::min(a.Right(), b.Right()), bottom = std::min(a.Bottom(), b.Bottom());
    if (right <= left || bottom <= top) return {a.left, a.top, 0, 0};
    return {left, top, right - left, bottom - top};
}

// The smallest rectangle holding both (either may be empty).
inline PlaneRect Union(PlaneRect a, PlaneRect b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const std::int32_t left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    return {left, top, std::max(a.Right(), b.Right()) - left, std::max(a.Bottom(), b.Bottom()) - top};
}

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
    // The same storage over a smaller rectangle (the samples packed anew by
    // whoever fills it): the plane reads `outside` beyond it.
    Plane Narrowed(PlaneRect within) const { return {samples, Intersect(rect, within), outside}; }
};

// The rectangle of a plane's samples not at or below 0 (above it, or NaN) within `within` (empty for none).
inline PlaneRect BoundsAboveZero(const Plane& plane, PlaneRect within) {
    const PlaneRect seen = Intersect(plane.rect, within);
    std::int32_t left = seen.Right(), right = seen.left, top = seen.Bottom(), bottom = seen.top;
    for (std::int32_t y = seen.top; y < seen.Bottom(); ++y) {
        const float* row = plane.Row(y) + (seen.left - plane.rect.left);
        std::int32_t first = 0;
        while (first < seen.width && row[first] <= 0) ++first;
        if (first == seen.width) continue;
        std::int32_t last = seen.width - 1;
        while (row[last] <= 0) --last;
        left = std::min(left, seen.left + first);
        right = std::max(right, seen.left + last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (right <= left) return {seen.left, seen.top, 0, 0};
    return {left, top, right - left, bottom - top};
}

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
