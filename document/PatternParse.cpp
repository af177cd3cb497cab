#include "document/PatternParse.h"

#include "document/PS30Document.h"

namespace {

constexpr std::uint32_t kPatternVersion = 1;
constexpr std::uint32_t kArrayListVersion = 3;
constexpr std::uint32_t kMaskArrays = 2;  // the user and the sheet mask follow the channels

// Fields read front to back from a span; the first failure is kept and
// every later read yields zeros (and empty spans).
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t end)
        : bytes_(bytes), at_(at), end_(end) {}

    bool Ok() const { return !failure_; }
    const std::optional<DescriptorFailure>& Failed() const { return failure_; }
    std::size_t At() const { return at_; }
    std::size_t Left() const { return Ok() ? end_ - at_ : 0; }

    std::uint32_t U32() { return static_cast<std::uint32_t>(Field(4)); }
    std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Field(2)); }
    std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Field(1)); }
    std::span<const std::uint8_t> Bytes(std::uint64_t count) {
        if (!Fits(count)) return {};
        const std::span<const std::uint8_t> taken = bytes_.subspan(at_, static_cast<std::size_t>(count));
        at_ += static_cast<std::size_t>(count);
        return taken;
    }
    // The next `count` bytes as a reader of their own; this one passes them.
    ByteReader Part(std::uint64_t count) {
        const std::size_t start = at_;
        Bytes(count);
        ByteReader part(bytes_, start, Ok() ? at_ : start);
        if (!Ok()) part.failure_ = failure_;
        return part;
    }
    // Takes a part's failure as its own.
    void Adopt(const ByteReader& part) {
        if (!failure_) failure_ = part.failure_;
    }
    void Reject(std::size_t at) { Fail(Failure::kBadDescriptor, at); }

private:
    bool Fits(std::uint64_t count) {
        if (failure_) return false;
        if (end_ - at_ < count) {
            Fail(Failure::kTruncated, at_);
            return false;
        }
        return true;
    }
    std::uint64_t Field(std::uint32_t count) {
        std::uint64_t value = 0;
        for (const std::uint8_t byte : Bytes(count)) value = value << 8 | byte;
        return value;
    }
    void Fail(Failure cause, std::size_t at) {
        if (!failure_) failure_ = DescriptorFailure{cause, at};
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    std::size_t end_;
    std::optional<DescriptorFailure> failure_;
};

struct Extent {
    std::int32_t width = 0, height = 0;
    bool operator==(const Extent&) const = default;
};

// A rectangle (top, left, bottom, right) that holds pixels, within the tile limit.
Extent ReadExtent(ByteReader& in) {
    const std::size_t at = in.At();
    const std::int64_t top = in.S32(), left = in.S32(), bottom = in.S32(), right = in.S32();
    const std::int64_t width = right - left, height = bottom - top;
    if (!in.Ok()) return {};
    if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > kMostPatternPixels) {
        in.Reject(at);
        return {};
    }
    return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

bool KnownDepth(std::uint32_t depth) { return depth == 1 || depth == 8 || depth == 16 || depth == 32; }

// The coded rows of one written array over `extent`: raw rows must all be
// there; PackBits rows are bounded by their counts when decoded.
void ReadChannelRows(ByteReader& in, Extent extent, PatternChannel& channel) {
    const std::size_t at = in.At();
    const std::uint8_t compression = in.U8();
    if (!in.Ok()) return;
    if (compression == 0) {
        channel.compression = PatternCompression::kRaw;
        channel.rows = in.Bytes(std::uint64_t{channel.RowBytes(extent.width)} * std::uint64_t(extent.height));
    } else if (compression == 1) {
        channel.compression = PatternCompression::kPackBits;
        channel.rowCounts = in.Bytes(std::uint64_t(extent.height) * 2);
        channel.rows = in.Bytes(in.Left());
    } else {
        in.Reject(at);
    }
}

// One array of the list: `channels` gains it where it is written and holds rows.
void ReadArray(ByteReader& list, std::uint32_t index, Extent extent, std::vector<PatternChannel>& channels) {
    if (list.U32() == 0) return;  // not written
    const std::uint32_t length = list.U32();
    if (length == 0 || !list.Ok()) return;
    ByteReader array = list.Part(length);
    PatternChannel channel;
    channel.index = index;
    const std::size_t depthAt = array.At();
    channel.depth = array.U32();
    const std::size_t rectAt = array.At();
    const Extent own = ReadExtent(array);
    const std::uint16_t depthAgain = array.U16();
    if (array.Ok() && (!KnownDepth(channel.depth) || depthAgain != channel.depth)) array.Reject(depthAt);
    if (array.Ok() && !(own == extent)) array.Reject(rectAt);
    ReadChannelRows(array, extent, channel);
    list.Adopt(array);
    if (array.Ok()) channels.push_back(channel);
}

void ReadArrayList(ByteReader& in, PatternRecord& pattern) {
    const std::size_t versionAt = in.At();
    if (in.U32() != kArrayListVersion && in.Ok()) return in.Reject(versionAt);
    ByteReader list = in.Part(in.U32());
    const Extent extent = ReadExtent(list);
    const std::uint32_t channelCount = list.U32();
    // Each array takes at least its flag's 4 bytes, so the count is bounded by the bytes.
    for (std::uint64_t i = 0; list.Ok() && i < std::uint64_t{channelCount} + kMaskArrays && list.Left() > 0; ++i) {
        ReadArray(list, static_cast<std::uint32_t>(i), extent, pattern.channels);
    }
    in.Adopt(list);
    pattern.width = extent.width;
    pattern.height = extent.height;
}

std::string ReadUnicodeName(ByteReader& in) {
    const std::uint32_t units = in.U32();
    return Utf16BEToUtf8(in.Bytes(std::uint64_t{units} * 2));
}

std::string ReadPascalId(ByteReader& in) {
    const std::span<const std::uint8_t> text = in.Bytes(in.U8());
    return {text.begin(), text.end()};
}

void ReadPattern(ByteReader& in, PatternRecord& pattern) {
    const std::size_t versionAt = in.At();
    if (in.U32() != kPatternVersion && in.Ok()) return in.Reject(versionAt);
    pattern.mode = in.U32();
    in.S16();  // the point: the array list's rectangle is the tile's extent
    in.S16();
    pattern.name = ReadUnicodeName(in);
    pattern.id = ReadPascalId(in);
    if (pattern.mode == kMode_Indexed) pattern.palette = in.Bytes(kColorTableBytes);
    ReadArrayList(in, pattern);
}

}  // namespace

std::optional<DescriptorFailure> ParsePatterns(std::span<const std::uint8_t> block,
                                               std::vector<PatternRecord>& patterns) {
    patterns.clear();
    ByteReader in(block, 0, block.size());
    while (in.Ok() && in.Left() >= 4) {
        const std::uint32_t length = in.U32();
        ByteReader one = in.Part(length);
        PatternRecord pattern;
        ReadPattern(one, pattern);
        in.Adopt(one);
        if (!in.Ok()) break;
        in.Bytes(std::min<std::uint64_t>((4 - length % 4) % 4, in.Left()));  // padding, absent after the last
        patterns.push_back(std::move(pattern));
    }
    return in.Failed();
}
