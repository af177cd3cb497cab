// ReadChannel: every row of a composite channel or of an ordinary layer channel.
#include "document/BigEndian.h"
#include "document/PS30Document.h"
#include "pixels/ChannelStore.h"
#include "pixels/PixelSink.h"
#include "pixels/RowBuffers.h"

KroResult CPS30Document::ReadChannel(const std::uint8_t* rowLengths, const ChannelStore& store, PixelSink& sink) {
    const std::int64_t w = sourceWidth;
    const std::int64_t packedRow = PackedRowBytes(depth, w);
    const std::uint64_t largestCoded = rowLengths ? LargestRowLength(rowLengths, sourceHeight) : 0;

    RowBuffers buffers(handles);
    const auto packedSize = std::max<std::uint64_t>(static_cast<std::uint64_t>(packedRow), largestCoded);
    const auto sampleSize = std::max<std::uint64_t>(static_cast<std::uint64_t>(packedRow),
                                                    static_cast<std::uint64_t>(w) * sampleBytes);
    if (!buffers.Allocate(packedSize, sampleSize)) {
        ReleaseColorTable();
        return kKroErr_OutOfMemory;
    }

    for (std::int32_t row = 0; row < sourceHeight; ++row) {
        const std::uint32_t byteCount =
            rowLengths ? LoadUInt16BE(rowLengths + 2 * static_cast<std::int64_t>(row)) : static_cast<std::uint32_t>(packedRow);
        const std::uint8_t* samples = nullptr;
        const KroResult result =
            ReadChannelRow(buffers.packed.Data(), buffers.samples.Data(), byteCount, sourceWidth, &samples);
        if (result != kKroOk) return result;
        StoreChannelRow(sink, store, row, samples, sourceWidth, 0);
    }
    return kKroOk;
}
