// Hand-made vector mask blocks ('vmsk'): the header, the initial fill rule,
// then subpaths of knots given in document pixels (turned into 8.24 fractions
// of the document's size), for tests and fuzz seeds.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace psdtest {

struct KnotPixels {
    double beforeX, beforeY, x, y, afterX, afterY;
};

inline KnotPixels Corner(double x, double y) { return {x, y, x, y, x, y}; }

class VectorPathBytes {
public:
    VectorPathBytes(double documentWidth, double documentHeight, std::uint32_t flags = 0, bool startsFilled = false)
        : width_(documentWidth), height_(documentHeight) {
        Put32(3);
        Put32(flags);
        Record(6);
        Record(8, startsFilled ? 1 : 0);
    }
    // A closed subpath; `operation` as stored (0 exclude, 1 combine, 2 subtract, 3 intersect, -1 same shape).
    VectorPathBytes& Subpath(const std::vector<KnotPixels>& knots, std::int16_t operation = 1) {
        Record(0, std::uint16_t(knots.size()), std::uint16_t(operation));
        for (const KnotPixels& k : knots) {
            Put16(2);
            Point(k.beforeX, k.beforeY);
            Point(k.x, k.y);
            Point(k.afterX, k.afterY);
        }
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    void Put16(std::uint16_t v) {
        bytes.push_back(std::uint8_t(v >> 8));
        bytes.push_back(std::uint8_t(v));
    }
    void Put32(std::uint32_t v) {
        Put16(std::uint16_t(v >> 16));
        Put16(std::uint16_t(v));
    }
    void Record(std::uint16_t type, std::uint16_t first = 0, std::uint16_t second = 0) {
        Put16(type);
        Put16(first);
        Put16(second);
        for (int i = 0; i < 20; ++i) bytes.push_back(0);
    }
    // 8.24 fixed point: fractions within +-128 of the document's size.
    static std::uint32_t Fixed(double fraction) {
        const long long v = std::llround(fraction * (1 << 24));
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)));
    }
    void Point(double x, double y) {
        Put32(Fixed(y / height_));
        Put32(Fixed(x / width_));
    }
    double width_, height_;
};

// A circle of radius r about (cx, cy) by four Béziers (the usual 0.5523 handles).
inline std::vector<KnotPixels> CircleKnots(double cx, double cy, double r) {
    const double k = 0.5522847498307936 * r;
    return {{cx - k, cy - r, cx, cy - r, cx + k, cy - r},
            {cx + r, cy - k, cx + r, cy, cx + r, cy + k},
            {cx + k, cy + r, cx, cy + r, cx - k, cy + r},
            {cx - r, cy + k, cx - r, cy, cx - r, cy - k}};
}

}  // namespace psdtest
