// ReadImage: decodes the selected image a band of rows at a time (the 3.0
// dialect: one band of the whole image) into a pixel buffer whose rows are
// the rows the receptor gets, and delivers them.
#include <algorithm>
#include <limits>
#include <cstring>
#include <memory>
#include <new>

#include "document/BigEndian.h"
#include "document/CheckedMath.h"
#include "document/Failure.h"
#include "document/PS30Document.h"
#include "pixels/BitRowPacking.h"
#include "pixels/ChannelRows.h"
#include "pixels/ChannelPlan.h"
#include "pixels/ChannelStore.h"
#include "pixels/ImageDataCheck.h"
#include "document/HostHandle.h"
#include "pixels/ImageDecode.h"
#include "pixels/InterleaveKernels.h"
#include "pixels/OutputLayout.h"
#include "pixels/PixelPasses.h"
#include "pixels/PixelSink.h"
#include "pixels/ReadImage.h"
#include "pixels/RowSizes.h"
#include "pixels/SampleConvert.h"
#include "pixels/RowDecoder.h"
#include "pixels/SrgbQuantizer.h"

namespace {

constexpr std::int64_t kLargestSize = std::numeric_limits<std::int32_t>::max();
// The coded rows a channel reads ahead at most: dozens of rows of ordinary
// widths, so that a row costs a fraction of a stream call, and little beside a band.
constexpr std::uint32_t kCodedRowsAheadBytes = std::uint32_t{64} << 10;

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
    image->start = doc.LayerDataStart(doc.currentLayer);
    image->width = std::int64_t{layer.right} - layer.left;
    image->height = std::int64_t{layer.bottom} - layer.top;
    image->channels = layer.channelCount;
    if (image->width < 0 || image->height < 0 || layer.colorChannelCount <= 0) return kKroErr_BadFormat;
    return kKroOk;
}

// The part of the image a failure is at: the composite, or one channel of the layer.
Diagnosis ImagePlace(const CPS30Document& doc, Failure cause, KroDiagnosisSubject subject, std::int32_t channel,
                     std::uint64_t offset, std::uint64_t neededEnd) {
    const bool layer = doc.currentLayer >= 0;
    Diagnosis diagnosis = DiagnosisAt(cause, layer ? kKroSection_LayerChannel : kKroSection_Composite, subject,
                                      offset, neededEnd);
    diagnosis.layer = layer ? doc.currentLayer : kKroNoLayer;
    diagnosis.channel = layer ? channel : kKroNoChannel;
    return diagnosis;
}

// Reads a channel's compression code (at the stream's position, where the
// channel of that id begins) and picks the dialect's decoder of its rows.
KroResult ReadCompression(CPS30Document& doc, DocumentStream& stream, std::int32_t channel, std::uint64_t channelEnd,
                          const RowDecoder** decoder) {
    std::uint16_t code = 0;
    const std::uint64_t at = stream.Offset();
    if (const KroResult result = stream.ReadUInt16(code); result != kKroOk) {
        doc.diagnostics.Fail(ImagePlace(doc, Failure::kTruncated, kKroSubject_Compression, channel, at,
                                        std::max(channelEnd, at + 2)));
        return result;
    }
    doc.diagnostics.Note(CompressionFeature(code));
    *decoder = DialectRowDecoder(doc.file.dialect, code);
    if (*decoder != nullptr) return kKroOk;
    Diagnosis diagnosis = ImagePlace(doc, Failure::kUnknownCompression, kKroSubject_Compression, channel, at, at + 2);
    diagnosis.value = code;
    return doc.diagnostics.Fail(diagnosis);
}

// The channels of one image, each with where its rows lie: one record per
// channel in a host block, plus their work buffers in another.
class ChannelSet {
public:
    explicit ChannelSet(IKroHandles* handles) : handles_(handles), records_(handles), buffers_(handles), readers_(handles) {}
    ~ChannelSet() { CloseStreams(); }
    ChannelSet(const ChannelSet&) = delete;
    ChannelSet& operator=(const ChannelSet&) = delete;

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
    // Every channel reads one stream shared by all (a ZIP composite), whose
    // rows come channel after channel.
    void ShareOneStream() { sharedStream_ = true; }

    // Opens a row reader for each streamed channel (after MakeBuffers, which
    // places a user mask's rows); the channels of a shared stream each get a
    // reader of their own rows of it, so that they can be read row by row
    // like any others. The records live in a host block, and so do the
    // readers they point to, owned here. Only memory can fail here.
    KroResult OpenStreams(const ImageDecode& image) {
        const bool streamed = std::any_of(Records(), Records() + count_, [](const ChannelRows& rows) {
            return rows.source.decoder && rows.source.decoder->Streamed();
        });
        if (!streamed) return kKroOk;
        if (!readers_.Allocate(static_cast<std::uint64_t>(count_) * sizeof(std::unique_ptr<StreamedRows>)))
            return ToKroResult(Failure::kNoMemory);
        for (std::int64_t k = 0; k < count_; ++k) new (Readers() + k) std::unique_ptr<StreamedRows>();
        readerCount_ = count_;
        if (sharedStream_) return OpenSharedStream(image);
        for (std::int64_t k = 0; k < count_; ++k) {
            ChannelRows& rows = Records()[k];
            if (!rows.source.decoder || !rows.source.decoder->Streamed()) continue;
            StreamedChannel channel;
            channel.stream = &image.stream;
            channel.position = rows.source.position;
            channel.length = rows.source.length;
            channel.width = rows.source.reader == ChannelReader::kUserMask ? rows.maskWidth : image.width;
            channel.depth = image.depth;
            channel.rows = rows.StreamedRowCount(image);
            channel.handles = handles_;
            Readers()[k] = rows.source.decoder->OpenStream(channel);
            if (!Readers()[k]) return ToKroResult(Failure::kNoMemory);
            rows.source.streamed = Readers()[k].get();
        }
        return kKroOk;
    }

    // Gives each stored channel its own pair of work buffers (their rows are
    // read one after another for the same buffer row) and every dropped channel
    // one shared pair; with readAheadBytes, each stored channel that can read
    // its coded rows ahead a buffer for them, of that size at most and of no
    // more than a band's rows at their largest. A work row larger than a block
    // can be is told in rowBytes.
    bool MakeBuffers(const ImageDecode& image, std::uint64_t& rowBytes, std::uint32_t readAheadBytes,
                     std::int32_t rowsPerBand) {
        std::uint64_t total = 0, sharedPacked = 0, sharedSamples = 0;
        rowBytes = 0;
        for (std::int64_t k = 0; k < count_; ++k) {
            const RowSource& source = Records()[k].source;
            const std::uint64_t packed = ChannelRows::PackedBytes(image, source);
            const std::uint64_t samples = ChannelRows::SampleBytes(image, source);
            if (packed > kLargestSize || samples > kLargestSize) {
                rowBytes = std::max(packed, samples);
                return false;
            }
            if (Shares(source)) {
                sharedPacked = std::max(sharedPacked, packed);
                sharedSamples = std::max(sharedSamples, samples);
            } else {
                total += Padded(packed) + Padded(samples) + Padded(AheadBytes(source, packed, readAheadBytes, rowsPerBand));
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
            if (Shares(rows.source)) {
                rows.Init(image, rows.source, shared, shared + Padded(sharedPacked));
                continue;
            }
            const std::uint64_t largest = ChannelRows::PackedBytes(image, rows.source);
            const std::uint64_t packed = Padded(largest);
            rows.Init(image, rows.source, next, next + packed);
            next += packed + Padded(ChannelRows::SampleBytes(image, rows.source));
            if (const std::uint32_t ahead = AheadBytes(rows.source, largest, readAheadBytes, rowsPerBand); ahead > 0) {
                rows.SetReadAhead(next, ahead);
                next += Padded(ahead);
            }
        }
        // The colour channels un-matted by the reader ahead read its floats.
        if (count_ > 0 && Records()[0].source.alphaAhead)
            for (std::int64_t k = 1; k < count_; ++k)
                if (Records()[k].source.curve) Records()[k].source.alphaFloats = Records()[0].packed;
        return true;
    }
    bool HasAlphaAhead() const { return count_ > 0 && Records()[0].source.alphaAhead; }
    // The channels read their coded rows ahead up to the band's end only, so
    // that a failure met reading ahead belongs to the band being decoded.
    void BeginBand(std::int32_t endRow) {
        for (std::int64_t k = 0; k < count_; ++k) Records()[k].aheadEnd = endRow;
    }
    bool ReadAheadFailed() const {
        return std::any_of(Records(), Records() + count_, [](const ChannelRows& rows) { return rows.aheadFailed; });
    }

private:
    static std::uint64_t Padded(std::uint64_t bytes) { return (bytes + 63) & ~std::uint64_t{63}; }
    // A dropped channel's rows are read into buffers every dropped channel shares.
    static bool Shares(const RowSource& source) { return source.store.op == StoreOp::kDrop && !source.alphaAhead; }
    static std::uint32_t AheadBytes(const RowSource& source, std::uint64_t largestRow, std::uint32_t readAheadBytes,
                                    std::int32_t rowsPerBand) {
        if (!ChannelRows::ReadsAhead(source)) return 0;
        const std::uint64_t band = largestRow * static_cast<std::uint64_t>(std::max(rowsPerBand, 1));
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(readAheadBytes, band));
    }
    std::unique_ptr<StreamedRows>* Readers() const {
        return reinterpret_cast<std::unique_ptr<StreamedRows>*>(readers_.Data());
    }

    // One reader per channel of the composite's one stream, channel k's rows
    // from row k × height on (every channel of a composite has a stream row
    // per image row).
    KroResult OpenSharedStream(const ImageDecode& image) {
        const RowSource& first = Records()[0].source;
        StreamedChannel shared;
        shared.stream = &image.stream;
        shared.position = first.position;
        shared.length = first.length;
        shared.width = image.width;
        shared.depth = image.depth;
        shared.rows = std::int64_t{image.height} * count_;
        shared.handles = handles_;
        const KroResult result = first.decoder->OpenChannelStreams(shared, static_cast<std::int32_t>(count_),
                                                                   image.height, Readers());
        if (result != kKroOk) return result;
        for (std::int64_t k = 0; k < count_; ++k) {
            if (!Readers()[k]) return ToKroResult(Failure::kNoMemory);
            Records()[k].source.streamed = Readers()[k].get();
        }
        return kKroOk;
    }
    // The readers go before the block that holds them.
    void CloseStreams() {
        for (std::int64_t k = 0; k < readerCount_; ++k) Readers()[k].~unique_ptr();
        readerCount_ = 0;
    }

    IKroHandles* handles_;
    HostHandle records_;
    HostHandle buffers_;
    HostHandle readers_;
    const std::uint8_t* opaqueRow_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t readerCount_ = 0;
    bool sharedStream_ = false;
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
        if (plain(rows) || store.op == StoreOp::kDrop || store.op == StoreOp::kFoldBlack ||
            store.op == StoreOp::kMultiplyBlack)
            continue;
        const bool pixelWide = store.op != StoreOp::kComponent;
        for (std::int32_t c = 0; c < sink.components; ++c)
            if ((pixelWide ? c < 3 : c == store.component) && writer[c] > k) return false;
    }
    for (std::int32_t c = 0; c < sink.components; ++c)
        if (writer[c] >= 0) channels.Records()[writer[c]].interleaved = true;
    return true;
}

bool IsBlack(const ChannelStore& store) {
    return store.op == StoreOp::kFoldBlack || store.op == StoreOp::kMultiplyBlack;
}

// CMYK delivered as RGB(A), interleaved, with one black channel: the black can
// join the interleaving, folded into the inks as they are stored, on the
// samples as the file holds them (so none of the four is inverted as it is
// read). False, with nothing changed, otherwise.
bool PlanInkInterleaving(ChannelSet& channels, const PixelSink& sink) {
    if ((sink.components != 3 && sink.components != 4) || sink.componentBytes != 1) return false;
    ChannelRows* black = nullptr;
    ChannelRows* inks[3] = {};
    for (std::int64_t k = 0; k < channels.Count(); ++k) {
        ChannelRows& rows = channels.Records()[k];
        if (IsBlack(rows.source.store)) {
            const bool inverted = rows.source.store.op == StoreOp::kFoldBlack;
            if (black || rows.source.reader != ChannelReader::kRows || rows.source.ink != inverted) return false;
            black = &rows;
        } else if (rows.interleaved && rows.source.store.component < 3) {
            inks[rows.source.store.component] = &rows;
        }
    }
    if (!black) return false;
    for (ChannelRows* ink : inks)
        if (!ink || ink->source.ink != black->source.ink) return false;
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
        bool multiplied = false;
        for (std::int64_t k = 0; k < channels.Count(); ++k) {
            ChannelRows& rows = channels.Records()[k];
            if (!rows.interleaved) continue;
            if (rows.source.store.op == StoreOp::kMultiplyBlack) multiplied = true;
            const std::uint8_t** place =
                IsBlack(rows.source.store) ? &black : &sources[rows.source.store.component];
            if (const KroResult result = rows.Fetch(image, place); result != kKroOk) return result;
        }
        for (const std::uint8_t*& source : sources)
            if (!source) source = channels.OpaqueRow();  // the alpha no channel fills
        sink.PrepareThrough(row);
        const auto width = static_cast<std::size_t>(sink.width);
        if (black && multiplied) InterleaveCmykMultipliedRow(sink.Row(row), sink.components, sources, black, width);
        else if (black) InterleaveCmykRow(sink.Row(row), sink.components, sources, black, width);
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

std::uint64_t SumOfRowLengths(const std::uint8_t* rowLengths, std::uint32_t entryBytes, std::int64_t rows) {
    std::uint64_t sum = 0;
    for (std::int64_t r = 0; r < rows; ++r) sum += RowLengthAt(rowLengths, entryBytes, r);
    return sum;
}

// The composite image's rows may run to the last position a stream can have.
std::uint64_t BytesToStreamEnd(std::uint64_t position) {
    constexpr std::uint64_t kStreamPositions = std::uint64_t{1} << 32;
    return position < kStreamPositions ? kStreamPositions - position : 0;
}

// The composite image: one code and one table for all channels, then each
// channel's rows in turn (or, ZIP-coded, one stream of all their rows).
KroResult PlanCompositeChannels(CPS30Document& doc, DocumentStream& stream, const OutputLayout& layout,
                                const SourceImage& image, const SrgbQuantizer* curve, HostHandle& tables,
                                ChannelSet& channels) {
    const RowDecoder* decoder = nullptr;
    if (const KroResult result = stream.Seek(image.start); result != kKroOk) return result;
    if (const KroResult result = ReadCompression(doc, stream, kKroNoChannel, 0, &decoder); result != kKroOk)
        return result;
    const bool coded = decoder->HasRowLengths();
    const std::uint32_t entryBytes = LengthWidthsOf(doc.file.header).rowCount;
    const std::int64_t tableBytes = coded ? entryBytes * std::int64_t{image.channels} * image.height : 0;
    if (coded) {
        if (tableBytes > kLargestSize || !tables.Allocate(static_cast<std::uint64_t>(tableBytes))) return OutOfMemory(doc);
        if (const KroResult result = ReadTable(stream, tables.Data(), tableBytes); result != kKroOk) return result;
    }
    // Floats un-matted as they are read need their alpha first: one more
    // reader of that channel, ahead of the others (not for one stream of
    // every channel, whose alpha rows come last).
    const bool alphaAhead = layout.unmatteFloatAlpha >= 0 && layout.unmatteFloatAlpha < image.channels &&
                            !decoder->Streamed();
    if (!channels.Reserve(std::int64_t{image.channels} + (alphaAhead ? 1 : 0))) return OutOfMemory(doc);
    if (decoder->Streamed()) channels.ShareOneStream();

    const ChannelPlan plan(doc, layout);
    const std::uint64_t rawChannelBytes =
        static_cast<std::uint64_t>(PackedRowBytes(doc.file.header.depth, image.width)) * static_cast<std::uint64_t>(image.height);
    const auto tableOf = [&](std::int32_t k) -> const std::uint8_t* {
        return coded ? tables.Data() + entryBytes * std::int64_t{k} * image.height : nullptr;
    };
    const auto channelBytes = [&](std::int32_t k) {
        return coded ? SumOfRowLengths(tableOf(k), entryBytes, image.height) : rawChannelBytes;
    };
    std::uint64_t position = image.start + 2 + static_cast<std::uint64_t>(tableBytes);
    if (alphaAhead) {
        RowSource ahead;
        ahead.decoder = decoder;
        ahead.rowLengths = tableOf(layout.unmatteFloatAlpha);
        ahead.rowLengthBytes = entryBytes;
        ahead.tableRows = image.height;
        ahead.position = position;
        for (std::int32_t k = 0; k < layout.unmatteFloatAlpha; ++k) ahead.position += channelBytes(k);
        ahead.alphaAhead = true;
        channels.Add(ahead);
    }
    for (std::int32_t k = 0; k < image.channels; ++k) {
        const PlannedChannel planned = plan.Composite(k);
        RowSource source;
        source.store = planned.store;
        source.ink = planned.inkSamples;
        source.curve = planned.colourSamples ? curve : nullptr;
        source.decoder = decoder;
        source.rowLengths = tableOf(k);
        source.rowLengthBytes = entryBytes;
        source.tableRows = image.height;
        source.position = decoder->Streamed() ? image.start + 2 : position;
        source.length = BytesToStreamEnd(source.position);
        channels.Add(source);
        position += channelBytes(k);
    }
    return kKroOk;
}

// A layer: each channel found by the lengths of the ones before it, with its
// own code and table.
KroResult PlanLayerChannels(CPS30Document& doc, DocumentStream& stream, const OutputLayout& layout,
                            const SourceImage& image, const SrgbQuantizer* curve, HostHandle& tables,
                            ChannelSet& channels) {
    const PS30Layer& layer = doc.layers[doc.currentLayer];
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    if (!channels.Reserve(kept)) return OutOfMemory(doc);
    const std::int64_t maskRows = std::max<std::int64_t>(std::int64_t{layer.maskBottom} - layer.maskTop, 0);
    const std::uint32_t entryBytes = LengthWidthsOf(doc.file.header).rowCount;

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
        if (const KroResult result =
                ReadCompression(doc, stream, layer.channelIds[k], start + layer.channelLengths[k], &source.decoder);
            result != kKroOk)
            return result;
        source.reader = planned.reader;
        source.store = planned.store;
        source.ink = planned.inkSamples;
        source.curve = planned.colourSamples ? curve : nullptr;
        source.tableRows = planned.reader == ChannelReader::kUserMask ? maskRows : image.height;
        source.position = start + 2;
        source.length = layer.channelLengths[k] >= 2 ? layer.channelLengths[k] - 2 : 0;
        source.rowLengthBytes = entryBytes;
        if (source.decoder->HasRowLengths()) tableBytes += entryBytes * source.tableRows;
        channels.Add(source);
    }
    if (tableBytes > kLargestSize) return OutOfMemory(doc);
    if (tableBytes > 0 && !tables.Allocate(static_cast<std::uint64_t>(tableBytes))) return OutOfMemory(doc);

    // Then the tables; each channel's rows follow its own.
    std::uint8_t* table = tables.Data();
    for (std::int64_t k = 0; k < channels.Count(); ++k) {
        RowSource& source = channels.Records()[k].source;
        if (!source.decoder->HasRowLengths()) continue;
        const std::int64_t bytes = std::int64_t{entryBytes} * source.tableRows;
        if (const KroResult result = stream.Seek(source.position); result != kKroOk) return result;
        if (const KroResult result = ReadTable(stream, table, bytes); result != kKroOk) return result;
        source.rowLengths = table;
        source.position += static_cast<std::uint64_t>(bytes);
        table += bytes;
    }
    return kKroOk;
}

// After a band's channels: rows no channel reached hold no stale bytes (of
// the band before, too), the pixel passes run, 1-bit rows are packed and wide
// rows narrowed. The band's delivered rows then lie back to back from the
// buffer's start.
void FinishBand(const ImageDecode& image, const OutputLayout& layout, const PixelPasses& passes, PixelSink& sink,
                std::int32_t endRow) {
    const std::int32_t firstRow = sink.firstRow;
    sink.PrepareRows(endRow);
    if (layout.packBits) {
        PackBitRows(sink.base, image.width, endRow - firstRow);
        return;
    }
    const auto delivered = static_cast<std::size_t>(layout.deliveredRowBytes);
    if (!passes.Any() && delivered == sink.RowBytes()) return;
    for (std::int32_t row = firstRow; row < endRow; ++row) {
        std::uint8_t* pixels = sink.Row(row);
        if (passes.Any()) passes.Run(pixels);
        // Delivered rows are packed from the buffer's start: 8-bit rows of
        // wide samples' high bytes, or rows a pass made shorter.
        std::uint8_t* to = sink.base + static_cast<std::size_t>(row - firstRow) * delivered;
        if (layout.highBytes) KeepHighBytes(pixels, delivered, to);
        else if (to != pixels) std::memmove(to, pixels, delivered);
    }
}

// Rows firstRow .. endRow - 1, back to back from `rows`, to the delivery.
KroResult DeliverRows(RowDelivery& delivery, const std::uint8_t* rows, std::int32_t rowBytes, std::int32_t firstRow,
                      std::int32_t endRow) {
    for (std::int32_t row = firstRow; row < endRow; ++row) {
        const std::uint8_t* address = rows + static_cast<std::size_t>(row - firstRow) * static_cast<std::size_t>(rowBytes);
        if (const KroResult result = delivery.PutRow(row, address, rowBytes); result != kKroOk) return result;
    }
    return kKroOk;
}

// Rows in a band: about bandBytes of decoded rows, at least one row, at most the image.
std::int32_t RowsPerBand(std::int64_t decodeRowBytes, std::int64_t bandBytes, std::int32_t height) {
    const std::int64_t rows = decodeRowBytes > 0 ? bandBytes / decodeRowBytes : height;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rows, 1, std::max(height, 1)));
}

// What decoding one image into its buffer band by band needs.
struct BandDecode {
    const SourceImage& source;
    const ImageDecode& image;
    const OutputLayout& layout;
    const PixelPasses& passes;
    const SrgbQuantizer* curve;
    std::int32_t rowsPerBand;
    HostHandle& buffer;     // the sink's rows
    RowDelivery* delivery;  // each band is delivered as it completes; null: the one band is left in the buffer, unlocked
};

// The image's channels planned and read, band after band, into the sink's
// buffer. The work memory (tables, channel records and buffers, readers)
// lives as long as this call.
KroResult DecodeBands(CPS30Document& document, const BandDecode& band, PixelSink& sink) {
    const ImageDecode& decode = band.image;
    HostHandle tables(document.handles);
    ChannelSet channels(document.handles);
    KroResult result =
        document.currentLayer < 0
            ? PlanCompositeChannels(document, decode.stream, band.layout, band.source, band.curve, tables, channels)
            : PlanLayerChannels(document, decode.stream, band.layout, band.source, band.curve, tables, channels);
    std::uint64_t workRowBytes = 0;
    const std::uint32_t readAheadBytes = document.file.dialect.readsCodedRowsAhead ? kCodedRowsAheadBytes : 0;
    if (result == kKroOk && !channels.MakeBuffers(decode, workRowBytes, readAheadBytes, band.rowsPerBand)) {
        if (workRowBytes > 0) {
            // One channel's row as the file holds it (32-bit samples at 4 bytes each).
            Diagnosis diagnosis = ImagePlace(document, Failure::kRowTooWide, kKroSubject_RowBytes, kKroNoChannel, 0, 0);
            diagnosis.value = static_cast<std::int64_t>(workRowBytes);
            diagnosis.limit = kLargestSize;
            document.diagnostics.Fail(diagnosis);
        }
        result = OutOfMemory(document);
    }
    if (result == kKroOk) result = channels.OpenStreams(decode);
    // Row by row through every channel: each buffer row is written while it is
    // in the cache, in channel order (so black follows the inks and a second
    // alpha multiplies into the first).
    const bool interleave = result == kKroOk && !channels.HasAlphaAhead() && PlanInterleaving(channels, sink);
    if (interleave) {
        PlanInkInterleaving(channels, sink);
        sink.opaqueComponent = -1;  // the interleaving writes every component, alpha included
        sink.clearRows = false;
    }
    const auto deliveredRowBytes = static_cast<std::int32_t>(band.layout.deliveredRowBytes);
    for (std::int32_t firstRow = 0; result == kKroOk && firstRow < decode.height; firstRow += band.rowsPerBand) {
        const std::int32_t endRow = std::min(decode.height - firstRow, band.rowsPerBand) + firstRow;
        sink.BeginBand(firstRow);
        channels.BeginBand(endRow);
        for (std::int32_t row = firstRow; result == kKroOk && row < endRow; ++row)
            result = ReadBufferRow(decode, channels, interleave, sink, row);
        if (result == kKroOk && channels.ReadAheadFailed()) result = kKroErr_ReadFailed;
        if (result != kKroOk) break;
        FinishBand(decode, band.layout, band.passes, sink, endRow);
        if (band.delivery) result = DeliverRows(*band.delivery, sink.base, deliveredRowBytes, firstRow, endRow);
    }
    if (!band.delivery) band.buffer.Unlock();
    return result;
}

}  // namespace

KroResult ReadImage(CPS30Document& document, DocumentStream& stream, const KroPixelFormat& format,
                    const StoreConversion& conversion, HostHandle& buffer, RowDelivery& delivery,
                    std::int64_t bandBytes) {
    IKroHandles* const handles = document.handles;
    const std::int32_t currentLayer = document.currentLayer;
    const bool inBands = document.file.dialect.deliversRowsInBands;
    buffer.Free();
    if (!handles) return kKroErr_NoInterface;
    if (!stream.HasStream()) return kKroErr_ReadFailed;

    SourceImage image;
    if (const KroResult result = LocateImage(document, &image); result != kKroOk) return result;
    if (image.width > kLargestSize || image.height > kLargestSize) return ToKroResult(Failure::kRowTooWide);
    const std::int16_t depth = document.file.header.depth;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return ToKroResult(Failure::kUndeliverable);

    // The whole image in one block, or (in bands) one row of it, must fit a block.
    const OutputLayout layout = DeliveredLayout(document, currentLayer, format, conversion, image.width);
    const std::optional<std::int64_t> imageBytes = CheckedMul(layout.decodeRowBytes, image.height);
    const bool fits = inBands ? layout.decodeRowBytes <= kLargestSize : imageBytes && *imageBytes <= kLargestSize;
    if (layout.deliveredRowBytes > kLargestSize || !fits) {
        Diagnosis diagnosis = ImagePlace(document, Failure::kRowTooWide, kKroSubject_ImageBytes, kKroNoChannel, 0, 0);
        diagnosis.value = imageBytes ? *imageBytes : std::numeric_limits<std::int64_t>::max();
        diagnosis.limit = kLargestSize;
        return document.diagnostics.Fail(diagnosis);
    }
    // The format must describe exactly the rows this buffer will hold.
    if (layout.components <= 0 || image.channels <= 0 || format.width != image.width ||
        format.height != image.height || format.rowBytes != layout.deliveredRowBytes)
        return ToKroResult(Failure::kUndeliverable);
    if (layout.branch == StoreBranch::kExpand && !document.colorTable) return ToKroResult(Failure::kNoTable);
    const ImageDecode decode{stream,
                             currentLayer < 0 ? nullptr : &document.layers[currentLayer],
                             static_cast<std::int32_t>(image.width),
                             static_cast<std::int32_t>(image.height),
                             depth,
                             static_cast<std::uint8_t>(layout.componentBytes)};
    if (image.width == 0 || image.height == 0) return kKroOk;  // nothing to deliver, no 0-byte handle

    // 32-bit colour samples take the sRGB curve, made once for the transfer.
    std::unique_ptr<SrgbQuantizer> curve;
    if (depth == 32 && !(curve = SrgbQuantizer::Make(65535))) return ToKroResult(Failure::kNoMemory);
    PixelPasses passes(handles);
    if (!passes.Prepare(layout, decode.width)) return ToKroResult(Failure::kNoMemory);
    const std::int32_t rowsPerBand =
        inBands ? RowsPerBand(layout.decodeRowBytes, std::min(bandBytes, kLargestSize), decode.height) : decode.height;
    if (!buffer.Allocate(static_cast<std::uint64_t>(layout.decodeRowBytes) * static_cast<std::uint64_t>(rowsPerBand)))
        return ToKroResult(Failure::kNoMemory);

    const PlanCoverage coverage = CoverageOf(document, layout);
    PixelSink sink;
    sink.base = buffer.Data();
    sink.width = decode.width;
    sink.height = decode.height;
    sink.components = layout.components;
    sink.componentBytes = layout.componentBytes;
    sink.colorTable = document.colorTable;
    sink.clearRows = !coverage.everyComponentWritten;
    sink.opaqueComponent = coverage.alphaWritten ? -1 : layout.alphaComponent;
    if (sink.opaqueComponent < 0) sink.opaqueComponent = layout.maximumComponent;

    const BandDecode band{image, decode, layout, passes, curve.get(), rowsPerBand, buffer, inBands ? &delivery : nullptr};
    const KroResult result = DecodeBands(document, band, sink);
    if (inBands) {
        buffer.Free();
        return result;
    }
    // One band of the whole image: delivered once the work memory is given back.
    if (result != kKroOk) return result;
    const std::uint8_t* const rows = buffer.Lock();
    if (!rows) return kKroErr_OutOfMemory;
    return DeliverRows(delivery, rows, static_cast<std::int32_t>(layout.deliveredRowBytes), 0, decode.height);
}
