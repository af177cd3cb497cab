#include "pixels/ChannelRows.h"

#include <algorithm>
#include <limits>

#include "document/BigEndian.h"
#include "document/CheckedMath.h"
#include "pixels/RowSizes.h"

namespace {

// The mask rectangle in document coordinates, in 64 bits so that no sum wraps.
struct MaskRect {
    std::int64_t top, left, bottom, right;
};

// A relative mask is stored as offsets from the layer's corner: layer top 100 and mask top -5 give
// a working top of 95.
MaskRect WorkingRect(const PS30Layer& layer) {
    MaskRect rect{layer.maskTop, layer.maskLeft, layer.maskBottom, layer.maskRight};
    if (layer.maskPositionRelative) {
        rect.top += layer.top;
        rect.bottom += layer.top;
        rect.left += layer.left;
        rect.right += layer.left;
    }
    return rect;
}

std::int64_t MaskWidth(const ImageDecode& image) {
    const MaskRect mask = WorkingRect(*image.layer);
    return std::max<std::int64_t>(mask.right - mask.left, 0);
}

}  // namespace

std::uint64_t ChannelRows::PackedBytes(const ImageDecode& image, const RowSource& source) {
    // A coded row can be longer than a raw one, so the packed buffer must hold the larger of the
    // two.
    const std::uint64_t largestCoded = source.rowLengths ? LargestRowLength(source.rowLengths, source.rowLengthBytes, source.tableRows) : 0;
    std::int64_t packedRow = PackedRowBytes(image.depth, image.width);
    if (source.reader == ChannelReader::kUserMask)
        packedRow = std::max(packedRow, PackedRowBytes(image.depth, MaskWidth(image)));
    return std::max(static_cast<std::uint64_t>(packedRow), largestCoded);
}

std::uint64_t ChannelRows::SampleBytes(const ImageDecode& image, const RowSource& source) {
    std::int64_t width = image.width;
    if (source.reader == ChannelReader::kUserMask) width = std::max(width, MaskWidth(image));
    // The buffer must fit a row both in packed form and at sampleBytes per pixel, whichever is
    // larger.
    return static_cast<std::uint64_t>(std::max(PackedRowBytes(image.depth, width), width * image.sampleBytes));
}

void ChannelRows::Init(const ImageDecode& image, const RowSource& rowSource, std::uint8_t* packedBuffer,
                       std::uint8_t* sampleBuffer) {
    source = rowSource;
    packed = packedBuffer;
    samples = sampleBuffer;
    nextEntry = 0;
    rowsToPass = 0;
    packedRow = static_cast<std::uint32_t>(PackedRowBytes(image.depth, image.width));
    insideTop = insideBottom = firstColumn = 0;
    spanStart = spanEnd = maskWidth = 0;
    outside = 0;
    interleaved = false;
    ahead = nullptr;
    aheadCapacity = aheadTaken = aheadFilled = 0;
    aheadEnd = 0;
    aheadFailed = false;
    if (source.reader != ChannelReader::kUserMask) return;

    const PS30Layer& layer = *image.layer;
    const MaskRect mask = WorkingRect(layer);
    const std::int64_t top = layer.top;
    const std::int64_t w = image.width;
    maskWidth = static_cast<std::int32_t>(MaskWidth(image));  // the work buffers were sized for it
    packedRow = static_cast<std::uint32_t>(PackedRowBytes(image.depth, maskWidth));
    insideTop = std::max(mask.top, top) - top;
    insideBottom = std::min(mask.bottom, top + image.height) - top;
    firstColumn = mask.left - layer.left;
    spanStart = static_cast<std::int32_t>(std::clamp<std::int64_t>(firstColumn, 0, w));
    spanEnd = static_cast<std::int32_t>(std::clamp<std::int64_t>(mask.right - layer.left, spanStart, w));
    outside = layer.maskDefaultColor;
    // Mask rows above the layer are passed over by their byte counts, not read.
    PassRowsAbove(std::min(top, mask.bottom) - mask.top);
}

bool ChannelRows::ReadsAhead(const RowSource& source) {
    return source.reader == ChannelReader::kRows && source.rowLengths && !source.alphaAhead &&
           !(source.decoder && source.decoder->Streamed());
}

void ChannelRows::SetReadAhead(std::uint8_t* buffer, std::uint32_t capacity) {
    ahead = buffer;
    aheadCapacity = capacity;
    aheadTaken = aheadFilled = 0;
}

const std::uint8_t* ChannelRows::TakeAhead(const ImageDecode& image, std::uint32_t byteCount) {
    if (aheadFilled - aheadTaken >= byteCount) {
        const std::uint8_t* coded = ahead + aheadTaken;
        aheadTaken += byteCount;
        return coded;
    }
    if (byteCount > aheadCapacity) return nullptr;
    // This row (its entry already passed) and the whole rows after it that fit.
    std::uint64_t bytes = byteCount;
    const std::int64_t end = std::min(source.tableRows, aheadEnd);
    for (std::int64_t entry = nextEntry; entry < end; ++entry) {
        const std::uint32_t next = RowLengthAt(source.rowLengths, source.rowLengthBytes, entry);
        if (bytes + next > aheadCapacity) break;
        bytes += next;
    }
    if (image.stream.Seek(source.position) != kKroOk ||
        image.stream.Read(ahead, static_cast<std::uint32_t>(bytes)) != kKroOk) {
        ahead = nullptr;
        aheadFailed = true;
        return nullptr;
    }
    aheadFilled = static_cast<std::uint32_t>(bytes);
    aheadTaken = byteCount;
    return ahead;
}

// Needs Init first, and must be asked before the first read, which counts rowsToPass down to 0.
std::int64_t ChannelRows::StreamedRowCount(const ImageDecode& image) const {
    if (source.reader != ChannelReader::kUserMask) return image.height;
    return rowsToPass + std::max<std::int64_t>(insideBottom - insideTop, 0);
}

void ChannelRows::PassRowsAbove(std::int64_t rows) {
    if (rows <= 0) return;
    if (source.decoder && source.decoder->Streamed()) {
        rowsToPass = rows;  // inflated and dropped by the first read
        return;
    }
    if (!source.rowLengths) {
        const std::optional<std::uint64_t> bytes = CheckedMul<std::uint64_t>(static_cast<std::uint64_t>(rows), packedRow);
        const std::optional<std::uint64_t> end = bytes ? CheckedAdd(source.position, *bytes) : std::nullopt;
        // A product or sum that would wrap becomes kBeyondAnyStream, so the position cannot come
        // round to earlier data.
        source.position = end ? std::min(*end, kBeyondAnyStream) : kBeyondAnyStream;
        return;
    }
    const std::int64_t end = std::min(rows, source.tableRows);
    for (; nextEntry < end; ++nextEntry) source.position += RowLengthAt(source.rowLengths, source.rowLengthBytes, nextEntry);
}

KroResult ChannelRows::ReadNext(const ImageDecode& image, std::int32_t width, const std::uint8_t** rowSamples) {
    const RowSampleForm form{source.decoder, image.depth, image.sampleBytes, source.ink, source.curve,
                             source.alphaFloats};
    if (source.streamed) {
        for (; rowsToPass > 0; --rowsToPass)
            if (const KroResult result = source.streamed->NextRow(packed); result != kKroOk) return result;
        if (const KroResult result = source.streamed->NextRow(packed); result != kKroOk) return result;
        return TakeRowSamples(form, packed, packed, samples, width, rowSamples);
    }
    std::uint32_t byteCount = packedRow;
    if (source.rowLengths) {
        byteCount = nextEntry < source.tableRows ? RowLengthAt(source.rowLengths, source.rowLengthBytes, nextEntry) : 0;
        ++nextEntry;
    }
    if (ahead && byteCount > 0) {
        if (const std::uint8_t* coded = TakeAhead(image, byteCount)) {
            source.position += byteCount;
            if (image.depth == 8 && !source.ink && source.decoder) {
                // The decoded bytes are the samples: the usual row, without the general form's steps.
                *rowSamples = source.decoder->Decode(coded, byteCount, samples, static_cast<std::size_t>(width));
                return kKroOk;
            }
            return DecodeChannelRow(form, coded, packed, samples, byteCount, width, rowSamples);
        }
    }
    if (byteCount > 0 && image.stream.Seek(source.position) != kKroOk) return kKroErr_ReadFailed;
    source.position += byteCount;
    return ReadChannelRow(image.stream, form, packed, samples, byteCount, width, rowSamples);
}

KroResult ChannelRows::ReadRow(const ImageDecode& image, PixelSink& sink, std::int32_t row) {
    const std::uint8_t* rowSamples = nullptr;
    if (source.reader != ChannelReader::kUserMask) {
        if (const KroResult result = ReadNext(image, image.width, &rowSamples); result != kKroOk) return result;
        StoreChannelRow(sink, source.store, row, rowSamples, image.width, 0);
        return kKroOk;
    }
    // The user mask: its samples inside its rectangle, the default colour elsewhere.
    if (row < insideTop || row >= insideBottom) {
        // No mask row is consumed here, so the first stored mask row is still next when insideTop
        // is reached.
        FillChannelSpan(sink, source.store, row, outside, 0, image.width);
        return kKroOk;
    }
    // The full mask width is read even if no column falls inside the layer, which keeps later rows
    // in step. In the store below, spanStart - firstColumn skips samples left of the layer: 5 when
    // firstColumn is -5.
    if (const KroResult result = ReadNext(image, maskWidth, &rowSamples); result != kKroOk) return result;
    FillChannelSpan(sink, source.store, row, outside, 0, spanStart);
    if (spanEnd > spanStart)
        StoreChannelRow(sink, source.store, row,
                        rowSamples + static_cast<std::size_t>(spanStart - firstColumn) * image.sampleBytes,
                        spanEnd - spanStart, spanStart);
    FillChannelSpan(sink, source.store, row, outside, spanEnd, image.width);
    return kKroOk;
}
