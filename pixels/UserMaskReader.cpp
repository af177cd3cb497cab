// ReadUserMaskChannel: a layer's user mask, whose rows cover the mask's own
// rectangle, spread over the whole layer (the default colour outside it).
#include <algorithm>

#include "document/BigEndian.h"
#include "document/PS30Document.h"
#include "pixels/ChannelStore.h"
#include "pixels/PixelSink.h"
#include "pixels/RowBuffers.h"

namespace {

// The mask rectangle in document coordinates, in 64 bits so that no sum wraps.
struct MaskRect {
    std::int64_t top, left, bottom, right;
};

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

}  // namespace

KroResult CPS30Document::ReadUserMaskChannel(const std::uint8_t* rowLengths, const ChannelStore& store,
                                             PixelSink& sink) {
    const PS30Layer& layer = layers[currentLayer];
    const MaskRect mask = WorkingRect(layer);
    const std::int64_t maskWidth = std::max<std::int64_t>(mask.right - mask.left, 0);
    const std::int64_t tableRows =
        std::max<std::int64_t>(std::int64_t{layer.maskBottom} - layer.maskTop, 0);
    const std::int64_t w = sourceWidth;

    const std::int64_t packedLayerRow = PackedRowBytes(depth, w);
    const std::int64_t packedMaskRow = PackedRowBytes(depth, maskWidth);
    const std::uint64_t largestCoded = rowLengths ? LargestRowLength(rowLengths, tableRows) : 0;
    const auto packedSize =
        static_cast<std::uint64_t>(std::max({packedLayerRow, packedMaskRow, static_cast<std::int64_t>(largestCoded)}));
    const auto sampleSize =
        static_cast<std::uint64_t>(std::max({packedLayerRow, packedMaskRow, w * sampleBytes, maskWidth * sampleBytes}));

    RowBuffers buffers(handles);
    if (!buffers.Allocate(packedSize, sampleSize)) {
        ReleaseColorTable();
        return kKroErr_OutOfMemory;
    }

    std::int64_t nextRow = 0;  // the next mask row's entry in rowLengths
    auto readMaskRow = [&](const std::uint8_t** samples) {
        const std::uint32_t byteCount = rowLengths && nextRow < tableRows
                                            ? LoadUInt16BE(rowLengths + 2 * nextRow)
                                            : static_cast<std::uint32_t>(rowLengths ? 0 : packedMaskRow);
        ++nextRow;
        return ReadChannelRow(buffers.packed.Data(), buffers.samples.Data(), byteCount,
                              static_cast<std::int32_t>(maskWidth), samples);
    };

    // Mask rows above the layer are read and dropped; raw rows of a mask with
    // no width hold no bytes, so there is nothing to read for them.
    const std::int64_t layerTop = layer.top;
    const std::int64_t layerBottom = layerTop + sourceHeight;
    const std::int64_t rowsAbove = std::min(layerTop, mask.bottom) - mask.top;
    if (rowsAbove > 0) {
        if (!rowLengths && packedMaskRow == 0) {
            nextRow += rowsAbove;
        } else {
            for (std::int64_t i = 0; i < rowsAbove; ++i) {
                const std::uint8_t* samples = nullptr;
                if (const KroResult result = readMaskRow(&samples); result != kKroOk) return result;
            }
        }
    }

    // Rows of the layer, top to bottom: inside the mask's vertical range the
    // mask's samples between its columns, the default colour everywhere else.
    const std::int64_t insideTop = std::max(mask.top, layerTop);
    const std::int64_t insideBottom = std::min(mask.bottom, layerBottom);
    const std::int64_t a = mask.left - layer.left;  // mask's first column, in layer columns
    const std::int64_t b = mask.right - layer.left;
    const auto s0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(a, 0, w));
    const auto s1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(b, s0, w));
    const std::uint8_t outside = layer.maskDefaultColor;

    for (std::int32_t row = 0; row < sourceHeight; ++row) {
        const std::int64_t y = layerTop + row;
        if (y < insideTop || y >= insideBottom) {
            FillChannelSpan(sink, store, row, outside, 0, sourceWidth);
            continue;
        }
        const std::uint8_t* samples = nullptr;
        if (const KroResult result = readMaskRow(&samples); result != kKroOk) return result;
        FillChannelSpan(sink, store, row, outside, 0, s0);
        if (s1 > s0)
            StoreChannelRow(sink, store, row, samples + static_cast<std::size_t>(s0 - a) * sampleBytes, s1 - s0, s0);
        FillChannelSpan(sink, store, row, outside, s1, sourceWidth);
    }
    return kKroOk;
}
