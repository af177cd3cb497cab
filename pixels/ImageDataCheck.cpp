/*
 * Finds out whether the stored data of one image, the composite or a layer, fits in the stream,
 * working from compression codes, row length tables and channel lengths without decoding a row.
 * CheckImageData runs a Checker, which follows either the composite or the layer path and gathers
 * its results in one findings record. The first problem met is the one kept, so the order of the
 * checks decides what is reported. MeasureStreamEnd finds a stream's size by trial reads. Both
 * functions move the stream's position.
 */
#include "pixels/ImageDataCheck.h"

#include <algorithm>
#include <optional>

#include "pixels/RowDecoder.h"
#include "pixels/RowSizes.h"

namespace {

constexpr std::uint32_t kTableChunk = 4096;  // row length bytes read per call

// Serves one check: the findings build up in the object, and it holds references to the document
// and the stream, which must outlive it.
class Checker {
public:
    Checker(const CPS30Document& doc, DocumentStream& stream, std::int32_t image, std::uint64_t streamEnd)
        : doc_(doc), stream_(stream), image_(image), streamEnd_(streamEnd) {}

    ImageDataFindings Run() {
        if (image_ < 0) {
            Composite();
        } else if (image_ < doc_.layerCount && doc_.layers != nullptr) {
            // An index that names no layer reaches neither path, so the findings come back without
            // a problem.
            Layer();
        }
        return findings_;
    }

private:
    Diagnosis Place(Failure cause, KroDiagnosisSubject subject, std::int32_t channel, std::uint64_t offset,
                    std::uint64_t neededEnd) const {
        const bool layer = image_ >= 0;
        Diagnosis diagnosis = DiagnosisAt(cause, layer ? kKroSection_LayerChannel : kKroSection_Composite, subject,
                                          offset, neededEnd);
        diagnosis.layer = layer ? image_ : kKroNoLayer;
        // The composite has no single channel to blame, so a channel passed in for it is replaced
        // by kKroNoChannel.
        diagnosis.channel = layer ? channel : kKroNoChannel;
        diagnosis.streamEnd = streamEnd_;
        return diagnosis;
    }
    void Problem(const Diagnosis& diagnosis) {
        // Later problems are dropped, which lets callers go on checking without hiding the first
        // cause.
        if (findings_.result != kKroOk) return;
        findings_.problem = diagnosis;
        findings_.result = ToKroResult(diagnosis.cause);
    }
    bool Truncated(KroDiagnosisSubject subject, std::int32_t channel, std::uint64_t offset, std::uint64_t end) {
        // The end is exclusive: data that finishes exactly at streamEnd_ fits. True is returned
        // for an overrun even when an earlier problem is the one kept.
        if (end <= streamEnd_) return false;
        Problem(Place(Failure::kTruncated, subject, channel, offset, end));
        return true;
    }
    // The code at offset, or nothing when it cannot be read; a code the
    // dialect does not know is the problem.
    const RowDecoder* Code(std::int32_t channel, std::uint64_t offset) {
        std::uint16_t code = 0;
        if (Truncated(kKroSubject_Compression, channel, offset, offset + 2)) return nullptr;
        if (stream_.Seek(offset) != kKroOk || stream_.ReadUInt16(code) != kKroOk) {
            Problem(Place(Failure::kTruncated, kKroSubject_Compression, channel, offset, offset + 2));
            return nullptr;
        }
        // Recorded before the lookup, so a code the dialect does not know still shows in the
        // features.
        findings_.features |= CompressionFeature(code);
        const RowDecoder* decoder = DialectRowDecoder(doc_.file.dialect, code);
        if (decoder == nullptr) {
            Diagnosis diagnosis = Place(Failure::kUnknownCompression, kKroSubject_Compression, channel, offset, offset + 2);
            diagnosis.value = code;
            Problem(diagnosis);
        }
        return decoder;
    }
    // The sum of `rows` row lengths from offset on, or nothing when unreadable.
    std::optional<std::uint64_t> SumOfRowLengths(std::uint64_t offset, std::uint64_t rows, std::uint32_t entryBytes) {
        std::uint8_t bytes[kTableChunk];
        std::uint64_t sum = 0;
        if (stream_.Seek(offset) != kKroOk) return std::nullopt;
        for (std::uint64_t done = 0; done < rows;) {
            // Chunks hold whole entries, so no length is split between two reads. With 2-byte
            // entries, 5000 rows are read as 2048, 2048 and 904.
            const std::uint64_t chunk = std::min<std::uint64_t>(rows - done, kTableChunk / entryBytes);
            if (stream_.Read(bytes, static_cast<std::uint32_t>(chunk * entryBytes)) != kKroOk) return std::nullopt;
            for (std::uint64_t r = 0; r < chunk; ++r) sum += RowLengthAt(bytes, entryBytes, static_cast<std::int64_t>(r));
            done += chunk;
        }
        return sum;
    }

    // One code for all channels, then raw rows, or a row length table and
    // the rows it counts; a ZIP stream's end is known only to its inflater.
    void Composite() {
        const PS30Header& header = doc_.file.header;
        // Going through an unsigned 32-bit value keeps a start with its top bit set from being
        // sign-extended into a huge 64-bit offset.
        const std::uint64_t start =
            std::uint64_t(std::uint32_t(doc_.file.layerSectionStart)) + doc_.file.layerSectionLength;
        // Negative counts would turn into enormous values in the unsigned arithmetic below, so
        // such a header ends the check with no finding.
        if (header.channelCount <= 0 || header.width < 0 || header.height < 0) return;
        const RowDecoder* decoder = Code(kKroNoChannel, start);
        if (decoder == nullptr || decoder->Streamed()) return;
        const std::uint64_t rows = std::uint64_t(header.channelCount) * std::uint64_t(header.height);
        const std::uint64_t data = start + 2;
        if (!decoder->HasRowLengths()) {
            const std::uint64_t rowBytes = std::uint64_t(PackedRowBytes(header.depth, header.width));
            Truncated(kKroSubject_Data, kKroNoChannel, start, data + rows * rowBytes);
            return;
        }
        const std::uint32_t entryBytes = LengthWidthsOf(header).rowCount;
        const std::uint64_t tableEnd = data + rows * entryBytes;
        // The table must fit before it is summed; its lengths then give the end of the data.
        if (Truncated(kKroSubject_RowLengths, kKroNoChannel, start, tableEnd)) return;
        const std::optional<std::uint64_t> sum = SumOfRowLengths(data, rows, entryBytes);
        if (!sum) {
            Problem(Place(Failure::kTruncated, kKroSubject_RowLengths, kKroNoChannel, start, tableEnd));
            return;
        }
        Truncated(kKroSubject_Data, kKroNoChannel, start, tableEnd + *sum);
    }

    // Each channel where the lengths of the ones before put it: first every
    // code (a transfer reads them before any row), then every channel's end.
    void Layer() {
        const PS30Layer& layer = doc_.layers[image_];
        const std::uint64_t start = doc_.LayerDataStart(image_);
        const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
        std::uint64_t at = start;
        for (int k = 0; k < kept; ++k) {
            // A channel shorter than 2 bytes has no room for a code. One that runs past the stream
            // is passed over here and left to the second loop.
            if (layer.channelLengths[k] >= 2 && at + layer.channelLengths[k] <= streamEnd_) Code(layer.channelIds[k], at);
            at += layer.channelLengths[k];
        }
        at = start;
        for (int k = 0; k < kept; ++k) {
            // Only the channel's declared end is tested; the row lengths inside it are not added
            // up.
            Truncated(kKroSubject_Data, layer.channelIds[k], at, at + layer.channelLengths[k]);
            at += layer.channelLengths[k];
        }
    }

    const CPS30Document& doc_;
    DocumentStream& stream_;
    std::int32_t image_;
    std::uint64_t streamEnd_;
    ImageDataFindings findings_;
};

bool Readable(DocumentStream& stream, std::uint64_t position) {
    std::uint8_t byte = 0;
    return stream.Seek(position) == kKroOk && stream.Read(&byte, 1) == kKroOk;
}

}  // namespace

ImageDataFindings CheckImageData(const CPS30Document& doc, DocumentStream& stream, std::int32_t image,
                                 std::uint64_t streamEnd) {
    return Checker(doc, stream, image, streamEnd).Run();
}

// A binary search that relies on every byte before a readable one being readable too. An empty
// stream gives 0, and a stream longer than the starting upper bound gives that bound, 4294967296.
std::uint64_t MeasureStreamEnd(DocumentStream& stream) {
    // The count lies in [low, high]: byte low - 1 was read, byte high cannot be.
    std::uint64_t low = 0;
    std::uint64_t high = std::uint64_t{1} << 32;
    while (low < high) {
        // Rounding up keeps middle above low, so middle - 1 cannot wrap below zero and each pass
        // narrows the range. With low 0 and high 1 it tests byte 0; rounding down would give
        // middle 0.
        const std::uint64_t middle = low + (high - low + 1) / 2;
        if (Readable(stream, middle - 1)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}
