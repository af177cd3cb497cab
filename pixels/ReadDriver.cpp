// ReadImage: decodes the selected image, channel by channel, into one pixel
// buffer whose rows are the rows the receptor gets.
#include <algorithm>
#include <limits>
#include <cstring>
#include <new>

#include "document/BigEndian.h"
#include "document/CheckedMath.h"
#include "document/Failure.h"
#include "document/PS30Document.h"
#include "pixels/BitRowPacking.h"
#include "pixels/ChannelRows.h"
#include "pixels/ChannelPlan.h"
#include "pixels/ChannelStore.h"
#include "document/HostHandle.h"
#include "pixels/ImageDecode.h"
#include "pixels/InterleaveKernels.h"
#include "pixels/OutputLayout.h"
#include "pixels/PixelSink.h"
#include "pixels/RowSizes.h"
#include "pixels/RowDecoder.h"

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
        image->start = std::uint64_t(std::uint32_t(doc.file.layerSectionStart)) + doc.file.layerSectionLength;
        image->width = doc.file.header.width;
        image->height = doc.file.header.height;
        image->channels = doc.file.header.channelCount;
        return kKroOk;
    }
    if (doc.currentLayer >= doc.layerCount || !doc.layers) return kKroErr_BadArgument;
    const PS30Layer& layer = doc.layers[doc.currentLayer];
    image->start = std::uint32_t(doc.file.layerDataStart);
    for (std::int32_t i = 0; i < doc.currentLayer; ++i) image->start += doc.layers[i].channelDataLength;
    image->width = std::int64_t{layer.right} - layer.left;
    image->height = std::int64_t{layer.bottom} - layer.top;
    image->channels = layer.channelCount;
    if (image->width < 0 || image->height < 0 || layer.colorChannelCount <= 0) return kKroErr_BadFormat;
    return kKroOk;
}

// Reads a channel's compression code and picks the dialect's decoder of its rows.
KroResult ReadCompression(DocumentStream& stream, const DocumentDialect& dialect, const RowDecoder** decoder) {
    std::uint16_t code = 0;
    if (const KroResult result = stream.ReadUInt16(code); result != kKroOk) return result;
    *decoder = dialect.rowDecoder(code);
    return *decoder != nullptr ? kKroOk : ToKroResult(Failure::kUnknownCompression);
}

// The channels of one image, each with where its rows lie: one record per
// channel in a host block, plus their work buffers in another.
class ChannelSet {
public:
    explicit ChannelSet(IKroHandles* handles) : records_(handles), buffers_(handles) {}

    bool Reserve(std::int64_t count) {
        count_ = 0;
        return records_.Allocate(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1)) * sizeof(ChannelRows));
    }
    ChannelRows& Add(const RowSource& source) {
        ChannelRows* rows = new (Records() + count_++) ChannelRows{};
        rows->source = source;
        return *rows;
    }
    std::int64_t Count() const { return count_; }
    // A row of samples at their largest value, for an alpha no channel fills.
    const std::uint8_t* OpaqueRow() const { return opaqueRow_; }
    ChannelRows* Records() const { return reinterpret_cast<ChannelRows*>(records_.Data()); }

    // Gives each stored channel its own pair of work buffers (their rows are
    // read one after another for the same buffer row) and every dropped channel
    // one shared pair.
    bool MakeBuffers(const ImageDecode& image) {
        std::uint64_t total = 0, sharedPacked = 0, sharedSamples = 0;
        for (std::int64_t k = 0; k < count_; ++k) {
            const RowSource& source = Records()[k].source;
            const std::uint64_t packed = ChannelRows::PackedBytes(image, source);
            const std::uint64_t samples = ChannelRows::SampleBytes(image, source);
            if (packed > kLargestSize || samples > kLargestSize) return false;
            if (source.store.op == StoreOp::kDrop) {
                sharedPacked = std::max(sharedPacked, packed);
                sharedSamples = std::max(sharedSamples, samples);
            } else {
                total += Padded(packed) + Padded(samples);
            }
            if (total > static_cast<std::uint64_t>(kLargestSize)) return false;
        }
        const std::uint64_t opaqueBytes = Padded(static_cast<std::uint64_t>(image.width) * image.sampleBytes);
        total += Padded(sharedPacked) + Padded(sharedSamples) + opaqueBytes;
        if (total > static_cast<std::uint64_t>(kLargestSize) || !buffers_.Allocate(total)) return false;
        std::uint8_t* next = buffers_.Data();
        opaqueRow_ = next;
        std::memset(next, 0xFF, opaqueBytes);
        next += opaqueBytes;
        std::uint8_t* const shared = next;
        next += Padded(sharedPacked) + Padded(sharedSamples);
        for (std::int64_t k = 0; k < count_; ++k) {
            ChannelRows& rows = Records()[k];
            if (rows.source.store.op == StoreOp::kDrop) {
                rows.Init(image, rows.source, shared, shared + Padded(sharedPacked));
                continue;
            }
            const std::uint64_t packed = Padded(ChannelRows::PackedBytes(image, rows.source));
            rows.Init(image, rows.source, next, next + packed);
            next += packed + Padded(ChannelRows::SampleBytes(image, rows.source));
        }
        return true;
    }

private:
    static std::uint64_t Padded(std::uint64_t bytes) { return (bytes + 63) & ~std::uint64_t{63}; }

    HostHandle records_;
    HostHandle buffers_;
    const std::uint8_t* opaqueRow_ = nullptr;
    std::int64_t count_ = 0;
};

// Components 0 .. components - 1 each written by one ordinary channel as it
// stands (no inversion, no multiply), or the opaque alpha, can be stored
// together, whole pixels at a time, before the other channels of the row,
// provided none of those others came before a channel it depends on. Marks
// those channels; false when the image does not qualify.
bool PlanInterleaving(ChannelSet& channels, const PixelSink& sink) {
    constexpr std::int32_t kMost = 8;
    if (sink.components < 1 || sink.components > kMost) return false;
    std::int64_t writer[kMost];
    std::fill(writer, writer + kMost, -1);
    auto plain = [](const ChannelRows& rows) {
        const ChannelStore& store = rows.source.store;
        return rows.source.reader == ChannelReader::kRows && store.op == StoreOp::kComponent && !store.invert &&
               !store.combine;
    };
    for (std::int64_t k = 0; k < channels.Count(); ++k) {
        const ChannelRows& rows = channels.Records()[k];
        if (!plain(rows)) continue;
        const std::int32_t c = rows.source.store.component;
        if (c < 0 || c >= sink.components || writer[c] >= 0) return false;
        writer[c] = k;
    }
    for (std::int32_t c = 0; c < sink.components; ++c)
        if (writer[c] < 0 && c != sink.opaqueComponent) return false;
    // Every other storing channel must come after the channels of the
    // components it touches. The black is the exception: it is folded into the
    // inks after they are stored, wherever the channel table lists it.
    for (std::int64_t k = 0; k < channels.Count(); ++k) {
        const ChannelRows& rows = channels.Records()[k];
        const ChannelStore& store = rows.source.store;
        if (plain(rows) || store.op == StoreOp::kDrop || store.op == StoreOp::kFoldBlack) continue;
        const bool pixelWide = store.op != StoreOp::kComponent;
        for (std::int32_t c = 0; c < sink.components; ++c)
            if ((pixelWide ? c < 3 : c == store.component) && writer[c] > k) return false;
    }
    for (std::int32_t c = 0; c < sink.components; ++c)
        if (writer[c] >= 0) channels.Records()[writer[c]].interleaved = true;
    return true;
}

// CMYK delivered as RGB(A), interleaved, with one black channel: the black can join the interleaving, folded into the inks as they are
// stored, on the samples as the file holds them (so none of the four is
// inverted as it is read). False, with nothing changed, otherwise.
bool PlanInkInterleaving(ChannelSet& channels, const PixelSink& sink) {
    if ((sink.components != 3 && sink.components != 4) || sink.componentBytes != 1) return false;
    ChannelRows* black = nullptr;
    ChannelRows* inks[3] = {};
    for (std::int64_t k = 0; k < channels.Count(); ++k) {
        ChannelRows& rows = channels.Records()[k];
        if (rows.source.store.op == StoreOp::kFoldBlack) {
            if (black || rows.source.reader != ChannelReader::kRows || !rows.source.ink) return false;
            black = &rows;
        } else if (rows.interleaved && rows.source.store.component < 3) {
            inks[rows.source.store.component] = &rows;
        }
    }
    if (!black) return false;
    for (ChannelRows* ink : inks)
        if (!ink || !ink->source.ink) return false;
    for (ChannelRows* rows : {inks[0], inks[1], inks[2], black}) {
        rows->source.ink = false;
        rows->interleaved = true;
    }
    return true;
}

// One buffer row from every channel: the interleaved ones first, as whole
// pixels, then the others in channel order.
KroResult ReadBufferRow(const ImageDecode& image, ChannelSet& channels, bool interleave, PixelSink& sink,
                        std::int32_t row) {
    if (interleave) {
        const std::uint8_t* sources[8] = {};
        const std::uint8_t* black = nullptr;  // set when the black is folded in (PlanInkInterleaving)
        for (std::int64_t k = 0; k < channels.Count(); ++k) {
            ChannelRows& rows = channels.Records()[k];
            if (!rows.interleaved) continue;
            const std::uint8_t** place =
                rows.source.store.op == StoreOp::kFoldBlack ? &black : &sources[rows.source.store.component];
            if (const KroResult result = rows.Fetch(image, place); result != kKroOk) return result;
        }
        for (const std::uint8_t*& source : sources)
            if (!source) source = channels.OpaqueRow();  // the alpha no channel fills
        sink.PrepareThrough(row);
        const auto width = static_cast<std::size_t>(sink.width);
        if (black) InterleaveCmykRow(sink.Row(row), sink.components, sources, black, width);
        else InterleaveRow(sink.Row(row), sink.components, sink.componentBytes, sources, width);
    }
    for (std::int64_t k = 0; k < channels.Count(); ++k) {
        ChannelRows& rows = channels.Records()[k];
        if (rows.interleaved) continue;
        if (const KroResult result = rows.ReadRow(image, sink, row); result != kKroOk) return result;
    }
    return kKroOk;
}

// An allocation failure of the pixel output also gives back the colour table.
KroResult OutOfMemory(CPS30Document& doc) {
    doc.ReleaseColorTable();
    return ToKroResult(Failure::kNoMemory);
}

// Reads `bytes` bytes of row-length tables into table.
KroResult ReadTable(DocumentStream& stream, std::uint8_t* table, std::int64_t bytes) {
    return bytes == 0 ? kKroOk : stream.Read(table, static_cast<std::uint32_t>(bytes));
}

std::uint64_t SumOfRowLengths(const std::uint8_t* rowLengths, std::int64_t rows) {
    std::uint64_t sum = 0;
    for (std::int64_t r = 0; r < rows; ++r) sum += LoadUInt16BE(rowLengths + 2 * r);
    return sum;
}

// The composite image: one code and one table for all channels, then each
// channel's rows in turn.
KroResult PlanCompositeChannels(CPS30Document& doc, DocumentStream& stream, const OutputLayout& layout,
                                const SourceImage& image, HostHandle& tables, ChannelSet& channels) {
    const RowDecoder* decoder = nullptr;
    if (const KroResult result = stream.Seek(image.start); result != kKroOk) return result;
    if (const KroResult result = ReadCompression(stream, doc.file.dialect, &decoder); result != kKroOk) return result;
    const bool coded = decoder->HasRowLengths();
    const std::int64_t tableBytes = coded ? 2 * std::int64_t{image.channels} * image.height : 0;
    if (coded) {
        if (tableBytes > kLargestSize || !tables.Allocate(static_cast<std::uint64_t>(tableBytes))) return OutOfMemory(doc);
        if (const KroResult result = ReadTable(stream, tables.Data(), tableBytes); result != kKroOk) return result;
    }
    if (!channels.Reserve(image.channels)) return OutOfMemory(doc);

    const ChannelPlan plan(doc, layout);
    const std::uint64_t rawChannelBytes =
        static_cast<std::uint64_t>(PackedRowBytes(doc.file.header.depth, image.width)) * static_cast<std::uint64_t>(image.height);
    std::uint64_t position = image.start + 2 + static_cast<std::uint64_t>(tableBytes);
    for (std::int32_t k = 0; k < image.channels; ++k) {
        const PlannedChannel planned = plan.Composite(k);
        RowSource source;
        source.store = planned.store;
        source.ink = planned.inkSamples;
        source.decoder = decoder;
        source.rowLengths = coded ? tables.Data() + 2 * std::int64_t{k} * image.height : nullptr;
        source.tableRows = image.height;
        source.position = position;
        channels.Add(source);
        position += coded ? SumOfRowLengths(source.rowLengths, image.height) : rawChannelBytes;
    }
    return kKroOk;
}

// A layer: each channel found by the lengths of the ones before it, with its
// own code and table.
KroResult PlanLayerChannels(CPS30Document& doc, DocumentStream& stream, const OutputLayout& layout,
                            const SourceImage& image, HostHandle& tables, ChannelSet& channels) {
    const PS30Layer& layer = doc.layers[doc.currentLayer];
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    if (!channels.Reserve(kept)) return OutOfMemory(doc);
    const std::int64_t maskRows = std::max<std::int64_t>(std::int64_t{layer.maskBottom} - layer.maskTop, 0);

    // First every channel's code, so that the tables can share one block.
    ChannelPlan plan(doc, layout);
    std::uint64_t channelStart = image.start;
    std::int64_t tableBytes = 0;
    for (int k = 0; k < kept; ++k) {
        const std::uint64_t start = channelStart;
        channelStart += layer.channelLengths[k];
        const PlannedChannel planned = plan.LayerChannel(layer, layer.channelIds[k]);
        if (planned.reader == ChannelReader::kSkip) continue;
        RowSource source;
        if (const KroResult result = stream.Seek(start); result != kKroOk) return result;
        if (const KroResult result = ReadCompression(stream, doc.file.dialect, &source.decoder); result != kKroOk) return result;
        source.reader = planned.reader;
        source.store = planned.store;
        source.ink = planned.inkSamples;
        source.tableRows = planned.reader == ChannelReader::kUserMask ? maskRows : image.height;
        source.position = start + 2;
        if (source.decoder->HasRowLengths()) tableBytes += 2 * source.tableRows;
        channels.Add(source);
    }
    if (tableBytes > kLargestSize) return OutOfMemory(doc);
    if (tableBytes > 0 && !tables.Allocate(static_cast<std::uint64_t>(tableBytes))) return OutOfMemory(doc);

    // Then the tables; each channel's rows follow its own.
    std::uint8_t* table = tables.Data();
    for (std::int64_t k = 0; k < channels.Count(); ++k) {
        RowSource& source = channels.Records()[k].source;
        if (!source.decoder->HasRowLengths()) continue;
        const std::int64_t bytes = 2 * source.tableRows;
        if (const KroResult result = stream.Seek(source.position); result != kKroOk) return result;
        if (const KroResult result = ReadTable(stream, table, bytes); result != kKroOk) return result;
        source.rowLengths = table;
        source.position += static_cast<std::uint64_t>(bytes);
        table += bytes;
    }
    return kKroOk;
}

}  // namespace

KroResult CPS30Document::ReadImage(DocumentStream& stream, const KroPixelFormat& format,
                                   const StoreConversion& conversion, HostHandle& buffer) {
    buffer.Free();
    if (!handles) return kKroErr_NoInterface;
    if (!stream.HasStream()) return kKroErr_ReadFailed;

    SourceImage image;
    if (const KroResult result = LocateImage(*this, &image); result != kKroOk) return result;
    if (image.width > kLargestSize || image.height > kLargestSize) return ToKroResult(Failure::kRowTooWide);
    const std::int16_t depth = file.header.depth;
    if (depth != 1 && depth != 8 && depth != 16) return ToKroResult(Failure::kUndeliverable);

    const OutputLayout layout = DeliveredLayout(*this, currentLayer, format, conversion, image.width);
    const std::optional<std::int64_t> bufferBytes = CheckedMul(layout.decodeRowBytes, image.height);
    if (layout.deliveredRowBytes > kLargestSize || !bufferBytes || *bufferBytes > kLargestSize)
        return ToKroResult(Failure::kRowTooWide);
    // The format must describe exactly the rows this buffer will hold.
    if (layout.components <= 0 || image.channels <= 0 || format.width != image.width ||
        format.height != image.height || format.rowBytes != layout.deliveredRowBytes)
        return ToKroResult(Failure::kUndeliverable);
    if (layout.branch == StoreBranch::kExpand && !colorTable) return ToKroResult(Failure::kNoTable);
    const ImageDecode decode{stream,
                             currentLayer < 0 ? nullptr : &layers[currentLayer],
                             static_cast<std::int32_t>(image.width),
                             static_cast<std::int32_t>(image.height),
                             depth,
                             static_cast<std::uint8_t>(layout.componentBytes)};
    if (image.width == 0 || image.height == 0) return kKroOk;  // nothing to deliver, no 0-byte handle

    if (!buffer.Allocate(static_cast<std::uint64_t>(*bufferBytes))) return ToKroResult(Failure::kNoMemory);
    std::uint8_t* const base = buffer.Data();

    const PlanCoverage coverage = CoverageOf(*this, layout);
    PixelSink sink;
    sink.base = base;
    sink.width = decode.width;
    sink.height = decode.height;
    sink.components = layout.components;
    sink.componentBytes = layout.componentBytes;
    sink.colorTable = colorTable;
    sink.clearRows = !coverage.everyComponentWritten;
    sink.opaqueComponent = coverage.alphaWritten ? -1 : layout.alphaComponent;

    HostHandle tables(handles);
    ChannelSet channels(handles);
    KroResult result = currentLayer < 0 ? PlanCompositeChannels(*this, stream, layout, image, tables, channels)
                                        : PlanLayerChannels(*this, stream, layout, image, tables, channels);
    if (result == kKroOk && !channels.MakeBuffers(decode)) result = OutOfMemory(*this);
    // Row by row through every channel: each buffer row is written while it is
    // in the cache, in channel order (so black follows the inks and a second
    // alpha multiplies into the first).
    const bool interleave = result == kKroOk && PlanInterleaving(channels, sink);
    if (interleave) {
        PlanInkInterleaving(channels, sink);
        sink.opaqueComponent = -1;  // the interleaving writes every component, alpha included
        sink.clearRows = false;
    }
    for (std::int32_t row = 0; result == kKroOk && row < decode.height; ++row)
        result = ReadBufferRow(decode, channels, interleave, sink, row);
    if (result == kKroOk) {
        sink.PrepareRows(decode.height);  // rows no channel reached hold no stale bytes
        if (layout.packBits) PackBitRows(base, decode.width, decode.height);
    }
    buffer.Unlock();
    return result;
}
