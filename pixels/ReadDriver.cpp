// ReadImage: decodes the selected image, channel by channel, into one pixel
// buffer whose rows are the rows the receptor gets.
#include <algorithm>
#include <limits>

#include "document/BigEndian.h"
#include "document/CurrentStream.h"
#include "document/PS30Document.h"
#include "pixels/BitRowPacking.h"
#include "pixels/ChannelPlan.h"
#include "pixels/ChannelStore.h"
#include "pixels/HostBlock.h"
#include "pixels/OutputLayout.h"
#include "pixels/PixelSink.h"

namespace {

constexpr std::int64_t kLargestSize = std::numeric_limits<std::int32_t>::max();

// Where the image's channel data begins, its size and its channel count.
struct SourceImage {
    std::uint64_t start = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int32_t channels = 0;
};

KroResult LocateImage(const CPS30Document& doc, SourceImage* image) {
    if (doc.currentLayer < 0) {
        image->start = std::uint64_t(std::uint32_t(doc.layerSectionStart)) + doc.layerSectionLength;
        image->width = doc.width;
        image->height = doc.height;
        image->channels = doc.channelCount;
        return kKroOk;
    }
    if (doc.currentLayer >= doc.layerCount || !doc.layers) return kKroErr_BadArgument;
    const PS30Layer& layer = doc.layers[doc.currentLayer];
    image->start = std::uint32_t(doc.layerDataStart);
    for (std::int32_t i = 0; i < doc.currentLayer; ++i) image->start += doc.layers[i].channelDataLength;
    image->width = std::int64_t{layer.right} - layer.left;
    image->height = std::int64_t{layer.bottom} - layer.top;
    image->channels = layer.channelCount;
    if (image->width < 0 || image->height < 0 || layer.colorChannelCount <= 0) return kKroErr_BadFormat;
    return kKroOk;
}

KroResult SeekTo(std::uint64_t position) {
    if (position > std::numeric_limits<std::uint32_t>::max()) return kKroErr_ReadFailed;
    return currentStream->SetPosition(static_cast<std::uint32_t>(position));
}

// Reads a channel's compression code; only raw and PackBits rows are known.
KroResult ReadCompression(CPS30Document& doc) {
    std::uint16_t code = 0;
    if (const KroResult result = ReadUInt16BE(currentStream, &code); result != kKroOk) return result;
    doc.compression = code;
    return code <= 1 ? kKroOk : kKroErr_BadFormat;
}

// Reads a row-length table of `rows` entries into table.
KroResult ReadRowLengths(CPS30Document& doc, std::int64_t rows, HostBlock& table) {
    const std::int64_t bytes = 2 * rows;
    if (bytes > kLargestSize || !table.Allocate(static_cast<std::uint64_t>(bytes))) {
        doc.ReleaseColorTable();
        return kKroErr_OutOfMemory;
    }
    if (bytes == 0) return kKroOk;
    std::uint32_t got = 0;
    return currentStream->Read(table.Data(), static_cast<std::uint32_t>(bytes), &got);
}

void UseStore(CPS30Document& doc, const PlannedChannel& planned) {
    doc.invertRows = planned.inkSamples;
    doc.invertSamples = planned.store.invert;
    doc.combineAlpha = planned.store.combine;
}

KroResult ReadCompositeChannels(CPS30Document& doc, const OutputLayout& layout, const SourceImage& image,
                                PixelSink& sink) {
    if (const KroResult result = SeekTo(image.start); result != kKroOk) return result;
    if (const KroResult result = ReadCompression(doc); result != kKroOk) return result;
    HostBlock table(doc.handles);
    if (doc.compression == 1) {
        if (const KroResult result = ReadRowLengths(doc, std::int64_t{image.channels} * image.height, table);
            result != kKroOk)
            return result;
    }
    const ChannelPlan plan(doc, layout);
    for (std::int32_t k = 0; k < image.channels; ++k) {
        const PlannedChannel planned = plan.Composite(k);
        UseStore(doc, planned);
        const std::uint8_t* rowLengths = table.Data() ? table.Data() + 2 * std::int64_t{k} * image.height : nullptr;
        if (const KroResult result = doc.ReadChannel(rowLengths, planned.store, sink); result != kKroOk) return result;
    }
    return kKroOk;
}

KroResult ReadLayerChannels(CPS30Document& doc, const OutputLayout& layout, const SourceImage& image,
                            PixelSink& sink) {
    const PS30Layer& layer = doc.layers[doc.currentLayer];
    ChannelPlan plan(doc, layout);
    HostBlock table(doc.handles);
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    std::uint64_t channelStart = image.start;
    for (int k = 0; k < kept; ++k) {
        // Each channel starts where the lengths of the ones before it say, so a
        // channel after one that was skipped or ended early is read from its place.
        const std::uint64_t start = channelStart;
        channelStart += layer.channelLengths[k];
        const std::int32_t id = layer.channelIds[k];
        const PlannedChannel planned = plan.LayerChannel(layer, id);
        if (planned.reader == ChannelReader::kSkip) continue;

        if (const KroResult result = SeekTo(start); result != kKroOk) return result;
        if (const KroResult result = ReadCompression(doc); result != kKroOk) return result;
        table.Free();
        if (doc.compression == 1) {
            const std::int64_t rows = planned.reader == ChannelReader::kUserMask
                                          ? std::max<std::int64_t>(std::int64_t{layer.maskBottom} - layer.maskTop, 0)
                                          : image.height;
            if (const KroResult result = ReadRowLengths(doc, rows, table); result != kKroOk) return result;
        }
        UseStore(doc, planned);
        const std::uint8_t* rowLengths = doc.compression == 1 ? table.Data() : nullptr;
        const KroResult result = planned.reader == ChannelReader::kUserMask
                                     ? doc.ReadUserMaskChannel(rowLengths, planned.store, sink)
                                     : doc.ReadChannel(rowLengths, planned.store, sink);
        if (result != kKroOk) return result;
    }
    return kKroOk;
}

}  // namespace

KroResult CPS30Document::ReadImage(const KroPixelFormat& format, KroHandle* buffer, std::int32_t* rowLengthScratch) {
    (void)rowLengthScratch;  // the work-buffer sizes stay inside the readers
    *buffer = nullptr;
    if (!handles) return kKroErr_NoInterface;
    if (!currentStream) return kKroErr_ReadFailed;

    SourceImage image;
    if (const KroResult result = LocateImage(*this, &image); result != kKroOk) return result;
    if (image.width > kLargestSize || image.height > kLargestSize) return kKroErr_OutOfMemory;
    if (depth != 1 && depth != 8 && depth != 16) return kKroErr_BadFormat;
    sourceWidth = static_cast<std::int32_t>(image.width);
    sourceHeight = static_cast<std::int32_t>(image.height);
    sourceChannels = image.channels;

    const OutputLayout layout = DeliveredLayout(*this, currentLayer, format, image.width);
    if (layout.deliveredRowBytes > kLargestSize || layout.decodeRowBytes * image.height > kLargestSize)
        return kKroErr_OutOfMemory;
    // The format must describe exactly the rows this buffer will hold.
    if (layout.components <= 0 || sourceChannels <= 0 || format.width != image.width ||
        format.height != image.height || format.rowBytes != layout.deliveredRowBytes)
        return kKroErr_BadFormat;
    if (layout.branch == StoreBranch::kExpand && !colorTable) return kKroErr_OutOfMemory;
    sampleBytes = static_cast<std::uint8_t>(layout.componentBytes);
    combineAlpha = 0;
    alphaStored = 0;
    if (image.width == 0 || image.height == 0) return kKroOk;  // nothing to deliver, no 0-byte handle

    const std::int64_t bufferBytes = layout.decodeRowBytes * image.height;
    *buffer = handles->AllocateHandle(static_cast<std::uint32_t>(bufferBytes));
    if (!*buffer) return kKroErr_OutOfMemory;
    auto* base = static_cast<std::uint8_t*>(handles->LockHandle(*buffer));
    if (!base) return kKroErr_OutOfMemory;

    const PlanCoverage coverage = CoverageOf(*this, layout);
    PixelSink sink;
    sink.base = base;
    sink.width = sourceWidth;
    sink.height = sourceHeight;
    sink.components = layout.components;
    sink.componentBytes = layout.componentBytes;
    sink.colorTable = colorTable;
    sink.clearRows = !coverage.everyComponentWritten;
    sink.opaqueComponent = coverage.alphaWritten ? -1 : layout.alphaComponent;

    KroResult result = currentLayer < 0 ? ReadCompositeChannels(*this, layout, image, sink)
                                        : ReadLayerChannels(*this, layout, image, sink);
    if (result == kKroOk) {
        sink.PrepareRows(sourceHeight);  // rows no channel reached hold no stale bytes
        if (layout.packBits) PackBitRows(base, sourceWidth, sourceHeight);
    }
    handles->UnlockHandle(*buffer);
    return result;
}
