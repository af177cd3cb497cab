// Anti-aliased coverage of a vector path: each pixel gets the exact area of
// it that the path's polygon covers (its Bézier curves flattened to within a
// small fraction of a pixel), accumulated as signed areas along each row and
// resolved by the non-zero or the even-odd rule. The subpaths of a vector
// mask are filled a shape at a time (a subpath and those that continue its
// shape, non-zero) and the shapes combined in order by their operations
// (union, exclusion, intersection, subtraction), from nothing, or from every
// pixel where the first shape subtracts or intersects; a path without
// subpaths covers every pixel or none, as its initial fill says.
//
// Plain functions over one band of rows, memory given by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "document/VectorPath.h"
#include "render/WorkImage.h"

enum class WindingRule : std::uint8_t { kNonZero, kEvenOdd };

// Signed area cells for a band of width x height pixels: lines are added in
// the band's own coordinates (pixel (x, y) spans [x, x+1) x [y, y+1)); what
// lies left of the band counts as at its left edge, what lies right of it
// or above or below it not at all.
class CoverageAccumulator {
public:
    static std::size_t CellsFor(std::int32_t width, std::int32_t height) {
        return (static_cast<std::size_t>(width) + 2) * static_cast<std::size_t>(height);
    }
    // `cells` holds at least CellsFor(width, height) floats.
    CoverageAccumulator(std::span<float> cells, std::int32_t width, std::int32_t height);

    void Clear();
    void AddLine(double x0, double y0, double x1, double y1);
    // Each line and each cell it touches is a unit of work; past `budget`
    // units lines are no longer added and Exhausted() says so (a hostile
    // path costs bounded time).
    void SetBudget(std::uint64_t budget) { budget_ = budget; }
    bool Exhausted() const { return work_ > budget_; }
    std::int32_t Height() const { return height_; }
    // The coverage of each pixel, 0..1, width x height values.
    void Resolve(WindingRule rule, float* coverage) const;

private:
    void AddWithin(double x0, double y0, double x1, double y1);  // x within [0, width]

    std::span<float> cells_;
    std::int32_t width_, height_;
    std::uint64_t work_ = 0;
    std::uint64_t budget_ = ~std::uint64_t{0};
};

// A subpath's curves (closed, open ones too) as lines, in pixels of a
// document of `documentWidth` x `documentHeight`, moved by (-originX, -originY).
void FlattenSubpath(const Subpath& subpath, double documentWidth, double documentHeight, double originX,
                    double originY, CoverageAccumulator& into);

// How many floats PathCoverageBand needs besides its output.
std::size_t PathCoverageScratch(PixelRect band);

// The path's coverage (0..1, before its inverted flag) over `band` of the
// document, band.Width() values a row, into `coverage`. False where the
// path's curves would take more work than a path of that band ever needs
// (kPathWorkPerCell a pixel, plus kPathWorkPerBand): the coverage is then
// incomplete, and the mask is not to be used.
inline constexpr std::uint64_t kPathWorkPerCell = 64;
inline constexpr std::uint64_t kPathWorkPerBand = std::uint64_t{1} << 24;
bool PathCoverageBand(const VectorPath& path, std::int32_t documentWidth, std::int32_t documentHeight,
                      PixelRect band, std::span<float> scratch, float* coverage);
