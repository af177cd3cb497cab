// A layer's vector mask as its 'vmsk' (or 'vsms') block describes it: a
// version, flags (inverted, not linked, disabled), then 26-byte path records:
// the initial fill rule (whether the fill starts from every pixel), and
// subpaths, each a length record (knot count, how it combines with the
// subpaths before it) followed by its Bézier knots. Knot coordinates are 8.24
// fixed-point fractions of the document's height and width (vertical first);
// they are kept here as such fractions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/DocumentStream.h"
#include "document/Failure.h"
#include "document/PS30Layer.h"

struct PathPoint {
    double x = 0, y = 0;  // fractions of the document's width and height
};

struct PathKnot {
    PathPoint before;  // the control point the curve arrives by
    PathPoint anchor;
    PathPoint after;   // the control point the curve leaves by
};

// How a subpath's shape joins the shape of those before it.
enum class PathOperation : std::int8_t {
    kExclude = 0,    // either but not both
    kCombine = 1,    // union
    kSubtract = 2,
    kIntersect = 3,
    kSameShape = -1,  // part of the shape the subpath before it began (filled with it)
};

struct Subpath {
    bool closed = true;  // an open subpath is filled as if closed
    PathOperation operation = PathOperation::kCombine;
    std::vector<PathKnot> knots;
};

struct VectorPath {
    bool inverted = false;
    bool notLinked = false;
    bool disabled = false;
    // The initial fill rule: every pixel covered. Only a path without
    // subpaths keeps it; the subpaths' shapes are combined from nothing
    // (from every pixel where the first one subtracts or intersects).
    bool startsFilled = false;
    std::vector<Subpath> subpaths;
};

struct VectorPathFailure {
    Failure cause;
    std::size_t offset;  // into the parsed bytes
};

// The block's records; a block cut short of its header or of a subpath's
// knots, or a knot record outside a subpath, fails. Bytes after the last
// whole record are padding.
std::optional<VectorPathFailure> ParseVectorPath(std::span<const std::uint8_t> block, VectorPath& path);

// The record's vector mask, read from its additional information; `found`
// false where it stores none. A block larger than kMostVectorPathBytes or
// one that does not parse fails as kKroErr_BadFormat, a failed read as the
// stream failed.
inline constexpr std::uint64_t kMostVectorPathBytes = std::uint64_t{16} << 20;
KroResult ReadLayerVectorPath(DocumentStream& stream, std::uint16_t version, const PS30Layer& layer,
                              VectorPath& path, bool& found);
