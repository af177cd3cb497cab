/*
 * Finds a layer's vector mask block, reads it whole and decodes its fixed-size records into
 * subpaths of knots. ParseVectorPath works on bytes alone: a countdown of the knots still owed to
 * the newest subpath decides whether the next record must be a knot or may be something else.
 * ReadLayerVectorPath does the stream work and folds every parse failure into one result code,
 * dropping its offset. It sets `found` only after a complete parse, so `path` has meaning only
 * when `found` is true.
 */
#include <new>

#include "document/AdditionalInformation.h"
#include "document/BigEndian.h"
#include "document/VectorPath.h"

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kRecordBytes = 26;

enum RecordType : std::uint16_t {
    kClosedLength = 0,
    kClosedKnotLinked = 1,
    kClosedKnotUnlinked = 2,
    kOpenLength = 3,
    kOpenKnotLinked = 4,
    kOpenKnotUnlinked = 5,
    kPathFillRule = 6,
    kClipboard = 7,
    kInitialFillRule = 8,
};

constexpr std::uint32_t kFlagInverted = 1u << 0;
constexpr std::uint32_t kFlagNotLinked = 1u << 1;
constexpr std::uint32_t kFlagDisabled = 1u << 2;

// The cast to a signed type keeps points above or left of the document negative: 0x00800000 gives
// 0.5 and 0xFF800000 gives -0.5.
double FixedFraction(const std::uint8_t* p) {
    return static_cast<std::int32_t>(LoadUInt32BE(p)) / double(1 << 24);
}

// The file stores vertical first and PathPoint holds x first, hence the swapped offsets.
PathPoint PointAt(const std::uint8_t* p) { return PathPoint{FixedFraction(p + 4), FixedFraction(p)}; }

// Read as signed, 0xFFFF is -1, the same shape; any value not listed is a union.
PathOperation OperationOf(std::uint16_t field) {
    switch (static_cast<std::int16_t>(field)) {
    case 0: return PathOperation::kExclude;
    case 2: return PathOperation::kSubtract;
    case 3: return PathOperation::kIntersect;
    case -1: return PathOperation::kSameShape;
    default: return PathOperation::kCombine;
    }
}

// Linked and unlinked knots are treated alike, and the kind need not agree with whether the
// subpath is closed.
bool IsKnot(std::uint16_t type) {
    return type == kClosedKnotLinked || type == kClosedKnotUnlinked || type == kOpenKnotLinked ||
           type == kOpenKnotUnlinked;
}

}  // namespace

std::optional<VectorPathFailure> ParseVectorPath(std::span<const std::uint8_t> block, VectorPath& path) {
    path = VectorPath{};
    // The offset is the block's end, where the missing bytes would begin.
    if (block.size() < kHeaderBytes) return VectorPathFailure{Failure::kTruncated, block.size()};
    const std::uint32_t flags = LoadUInt32BE(block.data() + 4);
    path.inverted = (flags & kFlagInverted) != 0;
    path.notLinked = (flags & kFlagNotLinked) != 0;
    path.disabled = (flags & kFlagDisabled) != 0;
    std::size_t knotsLeft = 0;
    // The division drops a partial last record: 88 bytes give 80 / 26 = 3 records and 2 bytes of
    // padding.
    const std::size_t records = (block.size() - kHeaderBytes) / kRecordBytes;
    for (std::size_t r = 0; r < records; ++r) {
        const std::size_t offset = kHeaderBytes + r * kRecordBytes;
        const std::uint8_t* record = block.data() + offset;
        const std::uint16_t type = LoadUInt16BE(record);
        if (knotsLeft > 0) {
            if (!IsKnot(type)) return VectorPathFailure{Failure::kBadDescriptor, offset};
            // Three 8-byte points follow the 2-byte type, filling the 26 bytes. back() is valid
            // because knotsLeft rises above 0 only when a subpath is pushed.
            path.subpaths.back().knots.push_back(PathKnot{PointAt(record + 2), PointAt(record + 10), PointAt(record + 18)});
            --knotsLeft;
            continue;
        }
        switch (type) {
        case kClosedLength:
        case kOpenLength: {
            Subpath subpath;
            subpath.closed = type == kClosedLength;
            subpath.operation = OperationOf(LoadUInt16BE(record + 4));
            knotsLeft = LoadUInt16BE(record + 2);
            // Checks the count against the records after this one: with 6 records and r at 2, 3
            // remain and a count of 4 fails. This bounds the reserve below, and means no knots are
            // still owed when the loop ends.
            if (knotsLeft > records - r - 1) return VectorPathFailure{Failure::kTruncated, offset};
            subpath.knots.reserve(knotsLeft);
            path.subpaths.push_back(std::move(subpath));
            break;
        }
        case kInitialFillRule: path.startsFilled = LoadUInt16BE(record + 2) != 0; break;
        case kPathFillRule:
        case kClipboard: break;
        default:
            // Knots outside a subpath, or a record of no known type.
            return VectorPathFailure{Failure::kBadDescriptor, offset};
        }
    }
    return std::nullopt;
}

KroResult ReadLayerVectorPath(DocumentStream& stream, std::uint16_t version, const PS30Layer& layer,
                              VectorPath& path, bool& found) {
    path = VectorPath{};
    found = false;
    if (layer.informationStart == 0) return kKroOk;
    InformationWalk walk(stream, version, layer.informationStart, layer.recordStart + layer.recordLength, false);
    std::optional<InformationBlock> block;
    while (const std::optional<InformationBlock> next = walk.Next()) {
        if (next->Key() == "vmsk" || next->Key() == "vsms") {
            block = next;
            break;
        }
    }
    // Next ends the loop both at the end of the blocks and on a failure, so the two are told apart
    // here.
    if (walk.Failed()) return kKroErr_ReadFailed;
    if (!block) return kKroOk;
    // Checked before allocating; it also keeps the length within the 32-bit count passed to Read.
    if (block->length > kMostVectorPathBytes) return kKroErr_BadFormat;
    try {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(block->length));
        if (stream.Seek(block->dataStart) != kKroOk ||
            stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != kKroOk) {
            return kKroErr_ReadFailed;
        }
        // A value here means failure; the partly read path is cleared.
        if (ParseVectorPath(bytes, path)) {
            path = VectorPath{};
            return kKroErr_BadFormat;
        }
    } catch (const std::bad_alloc&) {
        return kKroErr_OutOfMemory;
    }
    found = true;
    return kKroOk;
}
