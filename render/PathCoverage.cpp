/*
 * Turns a vector path into per-pixel coverage for one band of rows. PathCoverageBand takes the
 * subpaths a shape at a time: FlattenSubpath cuts the curves into lines, the accumulator stores
 * each line as signed area changes in its cells, Resolve sums these along each row, and Combine
 * merges the shape into the output. The shapes share one accumulator and the caller's scratch
 * memory, so the cells are cleared before each shape that is drawn, while the work count runs on
 * over the whole band.
 */
#include "render/PathCoverage.h"

#include <algorithm>
#include <cmath>

namespace {

// The flattened polygon departs from its curve by at most this many pixels.
constexpr double kFlatness = 0.005;
// Reached at a second difference of about 1748 pixels; a curve that bends more may depart from its
// polygon by more than kFlatness.
constexpr int kMostPiecesPerCurve = 512;

struct Point {
    double x, y;
};

// Path coordinates are fractions of the document: x = 0.5 in a document 1000 pixels wide, with the
// origin at 256, lands at 244.
Point Scaled(const PathPoint& p, double width, double height, double originX, double originY) {
    return {p.x * width - originX, p.y * height - originY};
}

// A cubic's pieces: enough that its second differences stay within kFlatness.
int PiecesOf(const Point& p0, const Point& p1, const Point& p2, const Point& p3) {
    // A cubic's second derivative is at most 6 dd, and a chord over 1/n of the curve departs by at
    // most an eighth of that over n squared, so n is the root of 0.75 dd / kFlatness. For dd = 1
    // pixel that is the root of 150, rounded up to 13 pieces.
    const double ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
    const double bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
    const double dd = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
    const double pieces = std::ceil(std::sqrt(0.75 * dd / kFlatness));
    // Written as a negation so that NaN, like a dd of zero, gives one piece.
    if (!(pieces >= 1)) return 1;
    return static_cast<int>(std::min<double>(pieces, kMostPiecesPerCurve));
}

void AddCubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3, CoverageAccumulator& into) {
    // A curve lies within its control points: one above or below the band adds nothing.
    const double top = std::min({p0.y, p1.y, p2.y, p3.y}), bottom = std::max({p0.y, p1.y, p2.y, p3.y});
    // Only rows are tested: a curve left of the band still has to be added, because it changes the
    // sum of every pixel to its right.
    if (!(bottom > 0 && top < into.Height())) return;
    // With both handles on their anchors the curve is a straight line, and one piece is exact.
    const bool straight = p0.x == p1.x && p0.y == p1.y && p2.x == p3.x && p2.y == p3.y;
    const int pieces = straight ? 1 : PiecesOf(p0, p1, p2, p3);
    Point from = p0;
    for (int i = 1; i <= pieces; ++i) {
        const double t = double(i) / pieces, u = 1 - t;
        const Point to = i == pieces ? p3
                                     : Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
        into.AddLine(from.x, from.y, to.x, to.y);
        from = to;
    }
}

bool Finite(double v) { return std::isfinite(v); }

// The shape's bounds in pixels of the band (the control points hold the curves).
struct Bounds {
    double top = INFINITY, bottom = -INFINITY;
    void Take(double y) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// Treats the two coverages as independent fractions of the pixel: 0.5 and 0.5 give 0.5 for
// exclusion, 0.25 for intersection and subtraction, 0.75 for union. The default also serves a
// first subpath marked kSameShape, which has no shape before it to continue.
float Combine(PathOperation operation, float before, float shape) {
    switch (operation) {
    case PathOperation::kExclude: return before + shape - 2 * before * shape;
    case PathOperation::kIntersect: return before * shape;
    case PathOperation::kSubtract: return before * (1 - shape);
    default: return before + shape - before * shape;
    }
}

}  // namespace

CoverageAccumulator::CoverageAccumulator(std::span<float> cells, std::int32_t width, std::int32_t height)
    : cells_(cells), width_(width), height_(height) {}

void CoverageAccumulator::Clear() { std::fill(cells_.begin(), cells_.end(), 0.0f); }

void CoverageAccumulator::AddLine(double x0, double y0, double x1, double y1) {
    if (++work_ > budget_) return;
    // A horizontal line encloses no signed area. Values that are not finite must stop here, since
    // cell indices are later cast from these coordinates.
    if (!Finite(x0) || !Finite(y0) || !Finite(x1) || !Finite(y1) || y0 == y1) return;
    // Split where the line crosses the band's sides, then keep each piece's
    // x within them: left of the band, a line covers the whole row after it.
    double cuts[4] = {0, 1, 1, 1};
    int count = 1;
    // With a width of 10, a line from x = -5 to x = 15 is cut at 0.25 and 0.75; its outer pieces
    // then clamp to vertical lines at 0 and 10, and the middle one keeps its slope.
    for (const double side : {0.0, double(width_)}) {
        if ((x0 < side) != (x1 < side)) cuts[count++] = (side - x0) / (x1 - x0);
    }
    // A line running leftwards meets the right side first, so its two cuts come out in reverse
    // order.
    if (count == 3 && cuts[2] < cuts[1]) std::swap(cuts[1], cuts[2]);
    cuts[count] = 1;
    const double w = width_;
    for (int i = 0; i < count; ++i) {
        const double ta = cuts[i], tb = cuts[i + 1];
        if (tb <= ta) continue;
        const double ax = std::clamp(x0 + ta * (x1 - x0), 0.0, w), ay = y0 + ta * (y1 - y0);
        const double bx = std::clamp(x0 + tb * (x1 - x0), 0.0, w), by = y0 + tb * (y1 - y0);
        AddWithin(ax, ay, bx, by);
    }
}

void CoverageAccumulator::AddWithin(double x0, double y0, double x1, double y1) {
    if (y0 == y1) return;
    // Lines are walked downwards; dir keeps the original direction as the sign of the area, so
    // opposite edges of a shape cancel.
    double dir = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1;
    }
    if (y1 <= 0 || y0 >= height_) return;
    const double dxdy = (x1 - x0) / (y1 - y0);
    // Two spare cells a row: a line at x = width writes to cells width and width + 1, which
    // Resolve does not read.
    const auto stride = static_cast<std::size_t>(width_) + 2;
    const std::int32_t first = static_cast<std::int32_t>(std::max(0.0, std::floor(y0)));
    const std::int32_t last = static_cast<std::int32_t>(std::min<double>(height_, std::ceil(y1)));
    double x = x0 + (std::max(0.0, y0) - y0) * dxdy;
    const double w = width_;
    for (std::int32_t y = first; y < last; ++y) {
        float* row = cells_.data() + std::size_t(y) * stride;
        const double dy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        // The clamp keeps rounding in the slope from pushing the cell indices out of the row.
        const double next = std::clamp(x + dxdy * dy, 0.0, w);
        const double d = dy * dir;
        const double lo = std::min(x, next), hi = std::max(x, next);
        const double loFloor = std::floor(lo), hiCeil = std::ceil(hi);
        const auto i0 = static_cast<std::size_t>(loFloor), i1 = static_cast<std::size_t>(hiCeil);
        work_ += i1 - i0 + 1;
        if (work_ > budget_) return;
        if (i1 <= i0 + 1) {
            // Within one pixel: the area right of the line's middle.
            const double middle = 0.5 * (x + next) - loFloor;
            // Cells hold changes, not coverage: for a full row from x = 2 to 2.5 the middle is
            // 0.25, cell 2 gets 0.75 and cell 3 gets 0.25, so the running sum is 0.75 in pixel 2
            // and 1 from pixel 3 on.
            row[i0] += static_cast<float>(d - d * middle);
            row[i0 + 1] += static_cast<float>(d * middle);
        } else {
            // Over several pixels the end cells get the triangles a0 and am, and the inner ones
            // steps of s. From x = 0 to 3 the changes are 1/6, 1/3, 1/3 and 1/6, which sum to d as
            // in the one-pixel case.
            const double s = 1 / (hi - lo);
            const double f0 = lo - loFloor;
            const double a0 = 0.5 * s * (1 - f0) * (1 - f0);
            const double f1 = hi - hiCeil + 1;
            const double am = 0.5 * s * f1 * f1;
            row[i0] += static_cast<float>(d * a0);
            if (i1 == i0 + 2) {
                row[i0 + 1] += static_cast<float>(d * (1 - a0 - am));
            } else {
                const double a1 = s * (1.5 - f0);
                row[i0 + 1] += static_cast<float>(d * (a1 - a0));
                for (std::size_t k = i0 + 2; k + 1 < i1; ++k) row[k] += static_cast<float>(d * s);
                const double a2 = a1 + double(i1 - i0 - 3) * s;
                row[i1 - 1] += static_cast<float>(d * (1 - a2 - am));
            }
            row[i1] += static_cast<float>(d * am);
        }
        x = next;
    }
}

void CoverageAccumulator::Resolve(WindingRule rule, float* coverage) const {
    const auto stride = static_cast<std::size_t>(width_) + 2;
    for (std::int32_t y = 0; y < height_; ++y) {
        const float* row = cells_.data() + std::size_t(y) * stride;
        float* out = coverage + std::size_t(y) * std::size_t(width_);
        double sum = 0;
        for (std::int32_t x = 0; x < width_; ++x) {
            sum += row[x];
            // The sign only tells which way the path runs, so it is dropped. Under the even-odd
            // rule a sum of 1.25 folds back to 0.75; under the non-zero rule it is capped at 1.
            double v = std::fabs(sum);
            if (rule == WindingRule::kEvenOdd) {
                v = std::fmod(v, 2.0);
                if (v > 1) v = 2 - v;
            }
            out[x] = static_cast<float>(std::min(v, 1.0));
        }
    }
}

void FlattenSubpath(const Subpath& subpath, double documentWidth, double documentHeight, double originX,
                    double originY, CoverageAccumulator& into) {
    const std::size_t count = subpath.knots.size();
    if (count < 2) return;
    auto point = [&](const PathPoint& p) { return Scaled(p, documentWidth, documentHeight, originX, originY); };
    // The curve between two knots leaves along a's after handle and arrives along b's before
    // handle.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const PathKnot& a = subpath.knots[i];
        const PathKnot& b = subpath.knots[i + 1];
        AddCubic(point(a.anchor), point(a.after), point(b.before), point(b.anchor), into);
    }
    const PathKnot& last = subpath.knots[count - 1];
    const PathKnot& first = subpath.knots[0];
    // The contour has to close: an open end would leave the row sums unbalanced and fill
    // everything to the right of it.
    if (subpath.closed)
        AddCubic(point(last.anchor), point(last.after), point(first.before), point(first.anchor), into);
    else  // filled as if closed by a straight line
        into.AddLine(point(last.anchor).x, point(last.anchor).y, point(first.anchor).x, point(first.anchor).y);
}

std::size_t PathCoverageScratch(PixelRect band) {
    return CoverageAccumulator::CellsFor(band.Width(), band.Height()) +
           static_cast<std::size_t>(band.Width()) * static_cast<std::size_t>(band.Height());
}

bool PathCoverageBand(const VectorPath& path, std::int32_t documentWidth, std::int32_t documentHeight,
                      PixelRect band, std::span<float> scratch, float* coverage) {
    const std::int32_t width = band.Width(), height = band.Height();
    const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (area == 0) return true;
    if (scratch.size() < PathCoverageScratch(band)) return false;
    std::fill(coverage, coverage + area, path.startsFilled && path.subpaths.empty() ? 1.0f : 0.0f);
    const std::span<float> cells = scratch.first(CoverageAccumulator::CellsFor(width, height));
    // The scratch memory holds the accumulator's cells first, then one shape's resolved coverage.
    float* shape = scratch.data() + cells.size();
    CoverageAccumulator accumulator(cells, width, height);
    // One budget for the whole path: a band of 256 x 256 pixels gets 64 x 65536 + 16777216 =
    // 20971520 units.
    accumulator.SetBudget(kPathWorkPerCell * area + kPathWorkPerBand);
    const std::size_t subpaths = path.subpaths.size();
    for (std::size_t begin = 0; begin < subpaths;) {
        std::size_t end = begin + 1;
        while (end < subpaths && path.subpaths[end].operation == PathOperation::kSameShape) ++end;
        // The shape's rows: a shape that misses the band covers none of it.
        Bounds bounds;
        for (std::size_t s = begin; s < end; ++s)
            for (const PathKnot& k : path.subpaths[s].knots)
                for (const PathPoint* p : {&k.before, &k.anchor, &k.after}) bounds.Take(p->y * documentHeight);
        // Bounds and band are both in document rows here. A shape without knots keeps its infinite
        // bounds and so counts as a miss.
        const bool misses = !(bounds.bottom > band.top && bounds.top < band.bottom);
        if (misses) {
            std::fill(shape, shape + area, 0.0f);
        } else {
            accumulator.Clear();
            for (std::size_t s = begin; s < end; ++s)
                FlattenSubpath(path.subpaths[s], documentWidth, documentHeight, band.left, band.top, accumulator);
            accumulator.Resolve(WindingRule::kNonZero, shape);
        }
        const PathOperation operation = path.subpaths[begin].operation;
        if (begin == 0 && (operation == PathOperation::kSubtract || operation == PathOperation::kIntersect))
            std::fill(coverage, coverage + area, 1.0f);
        // A miss changes nothing except under intersection, where the zeroed shape must still
        // clear the coverage.
        if (!(misses && operation != PathOperation::kIntersect))
            for (std::size_t i = 0; i < area; ++i) coverage[i] = Combine(operation, coverage[i], shape[i]);
        begin = end;
    }
    return !accumulator.Exhausted();
}
