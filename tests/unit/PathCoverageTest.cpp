// Vector mask paths: the records parsed (and refused where they do not fit
// their block), and their coverage checked pixel by pixel against the exact
// areas of hand-made shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "document/VectorPath.h"
#include "render/PathCoverage.h"
#include "tests/support/VectorPathBytes.h"

namespace {

using namespace psdtest;

constexpr std::int32_t kSide = 16;

VectorPath Parsed(const VectorPathBytes& bytes) {
    VectorPath path;
    const auto failure = ParseVectorPath(bytes.bytes, path);
    EXPECT_FALSE(failure.has_value());
    return path;
}

// The path's coverage over the whole kSide x kSide document.
std::vector<float> Coverage(const VectorPath& path) {
    const PixelRect band{0, 0, kSide, kSide};
    std::vector<float> scratch(PathCoverageScratch(band)), coverage(kSide * kSide, -1.0f);
    EXPECT_TRUE(PathCoverageBand(path, kSide, kSide, band, scratch, coverage.data()));
    return coverage;
}

float At(const std::vector<float>& coverage, int x, int y) { return coverage[std::size_t(y) * kSide + x]; }

double Sum(const std::vector<float>& coverage) {
    double sum = 0;
    for (float v : coverage) sum += v;
    return sum;
}

TEST(VectorPathParse, ReadsFlagsFillRuleSubpathsAndKnots) {
    VectorPathBytes bytes(kSide, kSide, 1 | 4, true);
    bytes.Subpath({Corner(2, 4), Corner(8, 4), Corner(8, 12)}, 2).Subpath({Corner(1, 1), Corner(3, 1), Corner(3, 3)}, -1);
    bytes.bytes.resize(bytes.bytes.size() + 2);  // padding after the last record
    const VectorPath path = Parsed(bytes);
    EXPECT_TRUE(path.inverted);
    EXPECT_TRUE(path.disabled);
    EXPECT_FALSE(path.notLinked);
    EXPECT_TRUE(path.startsFilled);
    ASSERT_EQ(path.subpaths.size(), 2u);
    EXPECT_EQ(path.subpaths[0].operation, PathOperation::kSubtract);
    EXPECT_EQ(path.subpaths[1].operation, PathOperation::kSameShape);
    ASSERT_EQ(path.subpaths[0].knots.size(), 3u);
    EXPECT_DOUBLE_EQ(path.subpaths[0].knots[2].anchor.x, 0.5);
    EXPECT_DOUBLE_EQ(path.subpaths[0].knots[2].anchor.y, 0.75);
}

TEST(VectorPathParse, RefusesBlocksThatDoNotHoldTheirRecords) {
    VectorPathBytes whole(kSide, kSide);
    whole.Subpath({Corner(2, 4), Corner(8, 4), Corner(8, 12)});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Failure cause;
    };
    std::vector<Case> cases;
    cases.push_back({"no header", {0, 0, 0, 3}, Failure::kTruncated});
    std::vector<std::uint8_t> cut = whole.bytes;
    cut.resize(cut.size() - 26);  // the last knot gone
    cases.push_back({"knots cut short", cut, Failure::kTruncated});
    std::vector<std::uint8_t> stray = whole.bytes;
    stray[8 + 2 * 26 + 1] = 1;  // the length record turned into a knot
    cases.push_back({"knot outside a subpath", stray, Failure::kBadDescriptor});
    std::vector<std::uint8_t> unknown = whole.bytes;
    unknown[8 + 26 + 1] = 9;
    cases.push_back({"unknown record", unknown, Failure::kBadDescriptor});
    for (const Case& c : cases) {
        VectorPath path;
        const auto failure = ParseVectorPath(c.bytes, path);
        ASSERT_TRUE(failure.has_value()) << c.what;
        EXPECT_EQ(failure->cause, c.cause) << c.what;
        EXPECT_LE(failure->offset, c.bytes.size()) << c.what;
    }
}

TEST(PathCoverage, RectangleCoversItsExactArea) {
    VectorPathBytes bytes(kSide, kSide);
    bytes.Subpath({Corner(2.25, 3.5), Corner(9.75, 3.5), Corner(9.75, 7), Corner(2.25, 7)});
    const std::vector<float> c = Coverage(Parsed(bytes));
    EXPECT_FLOAT_EQ(At(c, 5, 5), 1.0f);
    EXPECT_FLOAT_EQ(At(c, 2, 5), 0.75f);   // left edge at 2.25
    EXPECT_FLOAT_EQ(At(c, 9, 5), 0.75f);   // right edge at 9.75
    EXPECT_FLOAT_EQ(At(c, 5, 3), 0.5f);    // top edge at 3.5
    EXPECT_FLOAT_EQ(At(c, 2, 3), 0.375f);  // the corner: 0.75 x 0.5
    EXPECT_FLOAT_EQ(At(c, 1, 5), 0.0f);
    EXPECT_FLOAT_EQ(At(c, 5, 7), 0.0f);
    EXPECT_NEAR(Sum(c), 7.5 * 3.5, 1e-4);
}

TEST(PathCoverage, TriangleCoversItsExactArea) {
    // Right triangle (0,0) (8,0) (0,8), the diagonal crossing pixels corner to corner.
    VectorPathBytes bytes(kSide, kSide);
    bytes.Subpath({Corner(0, 0), Corner(8, 0), Corner(0, 8)});
    const std::vector<float> c = Coverage(Parsed(bytes));
    EXPECT_NEAR(At(c, 0, 0), 1.0f, 1e-6);
    EXPECT_NEAR(At(c, 3, 4), 0.5f, 1e-6);  // on the diagonal: half
    EXPECT_NEAR(At(c, 7, 0), 0.5f, 1e-6);
    EXPECT_NEAR(At(c, 4, 4), 0.0f, 1e-6);
    EXPECT_NEAR(Sum(c), 32.0, 1e-4);
}

TEST(PathCoverage, CircleOfBeziersCoversItsArea) {
    VectorPathBytes bytes(kSide, kSide);
    bytes.Subpath(CircleKnots(8, 8, 6));
    const std::vector<float> c = Coverage(Parsed(bytes));
    EXPECT_FLOAT_EQ(At(c, 8, 8), 1.0f);
    EXPECT_NEAR(At(c, 0, 0), 0.0f, 1e-6);
    EXPECT_NEAR(At(c, 15, 8), 0.0f, 1e-6);  // right of the curve: what the row's sums leave over
    // Pixel (13, 7) spans x 13..14 across the circle's right side near y 8:
    // the area of x <= 8 + sqrt(36 - (y-8)^2) within it, integrated numerically.
    double expected = 0;
    constexpr int kSteps = 4000;
    for (int i = 0; i < kSteps; ++i) {
        const double y = 7 + (i + 0.5) / kSteps;
        expected += std::clamp(8 + std::sqrt(36 - (y - 8) * (y - 8)) - 13, 0.0, 1.0) / kSteps;
    }
    // Four Béziers depart from the circle by 0.03% of its radius, the
    // flattened polygon from them by a few thousandths of a pixel.
    EXPECT_NEAR(At(c, 13, 7), expected, 3e-3);
    EXPECT_NEAR(Sum(c), std::numbers::pi * 36, 0.15);
}

TEST(PathCoverage, ShapesCombineByTheirOperations) {
    const std::vector<KnotPixels> left{Corner(2, 2), Corner(10, 2), Corner(10, 10), Corner(2, 10)};
    const std::vector<KnotPixels> right{Corner(6, 2), Corner(14, 2), Corner(14, 10), Corner(6, 10)};
    struct Case {
        std::int16_t operation;
        float onlyLeft, both, onlyRight;
    };
    for (const Case& k : {Case{1, 1, 1, 1}, Case{0, 1, 0, 1}, Case{2, 1, 0, 0}, Case{3, 0, 1, 0}}) {
        VectorPathBytes bytes(kSide, kSide);
        bytes.Subpath(left).Subpath(right, k.operation);
        const std::vector<float> c = Coverage(Parsed(bytes));
        EXPECT_FLOAT_EQ(At(c, 3, 5), k.onlyLeft) << k.operation;
        EXPECT_FLOAT_EQ(At(c, 8, 5), k.both) << k.operation;
        EXPECT_FLOAT_EQ(At(c, 12, 5), k.onlyRight) << k.operation;
        EXPECT_FLOAT_EQ(At(c, 8, 12), 0.0f) << k.operation;
    }
}

TEST(PathCoverage, FirstShapeSubtractingCutsFromEveryPixel) {
    VectorPathBytes bytes(kSide, kSide, 0, true);
    bytes.Subpath({Corner(2, 2), Corner(10, 2), Corner(10, 10), Corner(2, 10)}, 2);
    const std::vector<float> c = Coverage(Parsed(bytes));
    EXPECT_FLOAT_EQ(At(c, 5, 5), 0.0f);
    EXPECT_FLOAT_EQ(At(c, 12, 12), 1.0f);
    const std::vector<float> all = Coverage(Parsed(VectorPathBytes(kSide, kSide, 0, true)));
    EXPECT_FLOAT_EQ(At(all, 5, 5), 1.0f);  // no subpaths: the initial fill alone
}

TEST(PathCoverage, SubpathsOfOneShapeFillByWinding) {
    // A square and a smaller one inside it wound the other way: a hole.
    VectorPathBytes bytes(kSide, kSide);
    bytes.Subpath({Corner(2, 2), Corner(14, 2), Corner(14, 14), Corner(2, 14)})
        .Subpath({Corner(6, 6), Corner(6, 10), Corner(10, 10), Corner(10, 6)}, -1);
    const std::vector<float> c = Coverage(Parsed(bytes));
    EXPECT_FLOAT_EQ(At(c, 3, 3), 1.0f);
    EXPECT_FLOAT_EQ(At(c, 8, 8), 0.0f);
}

TEST(PathCoverage, EvenOddAndNonZeroDifferWhereWindingsStack) {
    std::vector<float> cells(CoverageAccumulator::CellsFor(4, 1), 0.0f), coverage(4);
    CoverageAccumulator accumulator(cells, 4, 1);
    for (int twice = 0; twice < 2; ++twice) {  // the same square wound twice: winding 2
        accumulator.AddLine(1, 0, 3, 0);
        accumulator.AddLine(3, 0, 3, 1);
        accumulator.AddLine(3, 1, 1, 1);
        accumulator.AddLine(1, 1, 1, 0);
    }
    accumulator.Resolve(WindingRule::kNonZero, coverage.data());
    EXPECT_EQ(coverage, (std::vector<float>{0, 1, 1, 0}));
    accumulator.Resolve(WindingRule::kEvenOdd, coverage.data());
    EXPECT_EQ(coverage, (std::vector<float>{0, 0, 0, 0}));
}

TEST(PathCoverage, PointsFarOutsideTheBandStayBounded) {
    VectorPathBytes bytes(kSide, kSide);
    // Points near the ends of the 8.24 range: +-125 document widths.
    bytes.Subpath({Corner(-2000, -2000), Corner(2000, -2000), Corner(2000, 2000), Corner(-2000, 2000)});
    const std::vector<float> c = Coverage(Parsed(bytes));
    EXPECT_FLOAT_EQ(At(c, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(At(c, 15, 15), 1.0f);
    EXPECT_NEAR(Sum(c), kSide * kSide, 1e-3);
}

TEST(PathCoverage, WorkPastTheBudgetIsRefused) {
    std::vector<float> cells(CoverageAccumulator::CellsFor(16, 16), 0.0f);
    CoverageAccumulator accumulator(cells, 16, 16);
    accumulator.SetBudget(5000);
    for (int i = 0; i < 30 && !accumulator.Exhausted(); ++i) accumulator.AddLine(-5, 0, 21, 16);
    EXPECT_FALSE(accumulator.Exhausted());  // 30 lines of 16 rows, a few cells each
    for (int i = 0; i < 1000 && !accumulator.Exhausted(); ++i) accumulator.AddLine(0, 0.5, 16, 0.75);
    EXPECT_TRUE(accumulator.Exhausted());  // each line 17 cells of one row
}

}  // namespace
