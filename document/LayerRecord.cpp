// One layer record: rectangle, channel table, blend mode, flags, and the
// trailing data (layer mask, blending ranges, name).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "document/AdditionalInformation.h"
#include "document/BigEndian.h"
#include "document/CheckedMath.h"
#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::uint32_t kSignature8BIM = 0x3842494D;  // "8BIM"
constexpr std::uint32_t kLargestChannelEntry = 10;  // id and an 8-byte length
constexpr std::uint32_t kChannelChunk = 64;         // channel entries read per call
constexpr std::uint32_t kMaskFieldsMinimum = 20;
constexpr std::uint32_t kBlendRangeBytes = 4;

KroResult ReadBytes(DocumentStream& stream, void* buffer, std::uint32_t length) {
    return length == 0 ? kKroOk : stream.Read(buffer, length);
}

void StoreRect(const std::uint8_t* bytes, std::int32_t* topLeftBottomRight) {
    for (int i = 0; i < 4; ++i) {
        topLeftBottomRight[i] = static_cast<std::int32_t>(LoadUInt32BE(bytes + 4 * i));
    }
}

std::uint64_t LoadLength(const std::uint8_t* p, std::uint32_t bytes) {
    return bytes == 8 ? (std::uint64_t{LoadUInt32BE(p)} << 32) | LoadUInt32BE(p + 4) : LoadUInt32BE(p);
}

// Sums of 4-byte lengths wrap at 2^32, as the 3.0 field says; 8-byte lengths
// stop at a position no stream reaches, so that no sum of them wraps.
std::uint64_t AddChannelLength(std::uint64_t sum, std::uint64_t length, std::uint32_t lengthBytes) {
    if (lengthBytes == 4) return static_cast<std::uint32_t>(sum + length);
    return std::min(sum + std::min(length, kBeyondAnyStream), kBeyondAnyStream);
}

// The channel table, read in chunks of entries rather than two calls per entry.
KroResult ReadChannelTable(DocumentStream& stream, std::uint32_t lengthBytes, PS30Layer* layer) {
    const std::uint32_t entryBytes = 2 + lengthBytes;
    std::uint8_t bytes[kChannelChunk * kLargestChannelEntry];
    std::int32_t colorChannels = 0;
    std::uint32_t entry = 0;
    while (entry < layer->channelCount) {
        const std::uint32_t chunk = std::min<std::uint32_t>(kChannelChunk, layer->channelCount - entry);
        const KroResult result = ReadBytes(stream, bytes, chunk * entryBytes);
        if (result != kKroOk) {
            return result;
        }
        for (std::uint32_t i = 0; i < chunk; ++i, ++entry) {
            const std::uint8_t* p = bytes + i * entryBytes;
            const auto id = static_cast<std::int16_t>(LoadUInt16BE(p));
            const std::uint64_t length = std::min(LoadLength(p + 2, lengthBytes), kBeyondAnyStream);
            if (id == -2) {
                layer->hasUserMask = 1;
            } else {
                ++colorChannels;
            }
            layer->channelDataLength = AddChannelLength(layer->channelDataLength, length, lengthBytes);
            if (entry < static_cast<std::uint32_t>(kMaxLayerChannels)) {
                layer->channelIds[entry] = id;
                layer->channelLengths[entry] = length;
            }
        }
    }
    // 65535 entries do not fit the signed 16-bit count; such a record is
    // refused by the format choice whatever the exact figure.
    layer->colorChannelCount =
        static_cast<std::int16_t>(std::min<std::int32_t>(colorChannels, std::numeric_limits<std::int16_t>::max()));
    return kKroOk;
}

// Mask data: the rectangle, default colour and flags when the block holds
// them (M >= 20); the rest of M is passed. `left` counts the trailing bytes
// not yet taken and never wraps: a mask promising more than the trailing data
// holds is not read, and nothing after it is.
KroResult ReadMaskStage(DocumentStream& stream, PS30Layer* layer, std::uint32_t trailingStart, std::uint32_t& left) {
    std::uint32_t maskLength = 0;
    KroResult result = stream.ReadUInt32(maskLength);
    if (result != kKroOk) {
        return result;
    }
    left -= 4;
    if (maskLength > left) {
        left = 0;
        return kKroOk;
    }
    if (maskLength >= kMaskFieldsMinimum) {
        std::uint8_t bytes[18];
        result = ReadBytes(stream, bytes, sizeof bytes);
        if (result != kKroOk) {
            return result;
        }
        StoreRect(bytes, &layer->maskTop);
        layer->maskDefaultColor = bytes[16];
        layer->maskPositionRelative = bytes[17] & 1;
        layer->maskEnabled = (bytes[17] & 2) == 0;
        layer->maskInvert = (bytes[17] >> 2) & 1;
    }
    left -= maskLength;
    return stream.Seek(std::uint64_t{trailingStart} + 4 + maskLength);
}

// Blending ranges: the first 66 entries are kept, later ones passed over.
KroResult ReadBlendingStage(DocumentStream& stream, PS30Layer* layer, std::uint32_t& left) {
    std::uint32_t rangesLength = 0;
    KroResult result = stream.ReadUInt32(rangesLength);
    if (result != kKroOk) {
        return result;
    }
    left -= 4;
    if (rangesLength > left) {
        left = 0;
        return kKroOk;
    }
    const std::uint32_t entries = rangesLength / kBlendRangeBytes;
    const std::uint32_t kept = std::min<std::uint32_t>(entries, kMaxBlendRanges);
    result = ReadBytes(stream, layer->blendRanges, kept * kBlendRangeBytes);
    if (result != kKroOk) {
        return result;
    }
    std::uint32_t position = 0;
    if (entries > kept) {
        result = stream.Tell(position);
        if (result == kKroOk) {
            result = stream.Seek(std::uint64_t{position} + std::uint64_t{entries - kept} * kBlendRangeBytes);
        }
        if (result != kKroOk) {
            return result;
        }
    }
    layer->blendRangeCount = static_cast<std::uint8_t>(kept);
    // A remainder of 1 to 3 bytes is left to the name stage.
    left -= entries * kBlendRangeBytes;
    return kKroOk;
}

// The name: a length byte and its characters, read only when both lie within
// the trailing data.
KroResult ReadNameStage(DocumentStream& stream, PS30Layer* layer, std::uint32_t left) {
    std::uint8_t length = 0;
    KroResult result = ReadBytes(stream, &length, 1);
    if (result != kKroOk || length >= left) {
        return result;
    }
    result = ReadBytes(stream, layer->name, length);
    if (result == kKroOk) {
        layer->name[length] = 0;
    } else {
        layer->name[0] = 0;
    }
    return result;
}

// The blocks after the name (its field, length byte included, padded to a
// multiple of 4 bytes), found from the stored lengths; a part that does not
// lie within the trailing data leaves the record without further information.
KroResult ReadRecordInformation(DocumentStream& stream, std::uint16_t version, std::uint32_t trailingStart,
                                std::uint64_t recordEnd, PS30Layer* layer) {
    std::uint64_t at = trailingStart;
    for (int stage = 0; stage < 2; ++stage) {  // mask data, then blending ranges
        std::uint32_t length = 0;
        if (at + 4 > recordEnd) return kKroOk;
        if (stream.Seek(at) != kKroOk || stream.ReadUInt32(length) != kKroOk) return kKroErr_ReadFailed;
        at += 4 + std::uint64_t{length};
    }
    std::uint8_t nameLength = 0;
    if (at + 1 > recordEnd) return kKroOk;
    if (stream.Seek(at) != kKroOk || stream.Read(&nameLength, 1) != kKroOk) return kKroErr_ReadFailed;
    at += (std::uint64_t{nameLength} + 1 + 3) & ~std::uint64_t{3};
    layer->informationStart = at;
    return ReadLayerInformation(stream, version, at, recordEnd, layer);
}

}  // namespace

KroResult CPS30Document::ReadRect(DocumentStream& stream, std::int32_t* topLeftBottomRight) {
    std::uint8_t bytes[16];
    const KroResult result = ReadBytes(stream, bytes, sizeof bytes);
    if (result == kKroOk) {
        StoreRect(bytes, topLeftBottomRight);
    }
    return result;
}

KroResult CPS30Document::ReadLayerRecord(DocumentStream& stream, PS30Layer* layer) {
    // Only the record's start is kept on the way: the place of a failure is
    // worked out when one happens, not for every record of a document.
    const std::uint64_t recordAt = stream.Offset();
    const std::uint32_t lengthBytes = LengthWidthsOf(file.header).channel;
    const auto index = [&] {
        return layers != nullptr && layer >= layers && layer < layers + layerCount
                   ? static_cast<std::int32_t>(layer - layers)
                   : kKroNoLayer;
    };
    // The rectangle, the channel table, the blend mode and flags, the trailing
    // length (the channel count is left alone once read).
    const auto fixedEnd = [&] {
        return recordAt + 18 + std::uint64_t{layer->channelCount} * (2 + lengthBytes) + 16;
    };
    const auto fail = [&](Failure cause, KroDiagnosisSubject subject, std::uint64_t neededEnd) {
        Diagnosis diagnosis = DiagnosisAt(cause, kKroSection_LayerRecord, subject, recordAt, neededEnd);
        diagnosis.layer = index();
        return diagnostics.Fail(diagnosis);
    };
    KroResult result = ReadRect(stream, &layer->top);
    if (result == kKroOk) result = stream.ReadUInt16(layer->channelCount);
    if (result == kKroOk) result = ReadChannelTable(stream, lengthBytes, layer);
    if (result != kKroOk) {
        fail(Failure::kTruncated, kKroSubject_Data, fixedEnd());
        return result;
    }

    // Blend mode signature and key, opacity, clipping, flags, filler, and the
    // trailing data's length.
    std::uint8_t bytes[16];
    result = ReadBytes(stream, bytes, sizeof bytes);
    if (result != kKroOk) {
        fail(Failure::kTruncated, kKroSubject_Data, fixedEnd());
        return result;
    }
    if (LoadUInt32BE(bytes) != kSignature8BIM) {
        Diagnosis diagnosis =
            DiagnosisAt(Failure::kNotADocument, kKroSection_LayerRecord, kKroSubject_BlendSignature, fixedEnd() - 16,
                        fixedEnd() - 12);
        diagnosis.layer = index();
        diagnosis.value = LoadUInt32BE(bytes);
        return diagnostics.Fail(diagnosis);
    }
    layer->blendMode = LoadUInt32BE(bytes + 4);
    layer->opacity = bytes[8];
    layer->clipping = bytes[9] != 0;
    layer->transparencyProtected = bytes[10] & 1;
    layer->visible = (bytes[10] & 2) == 0;
    const std::uint32_t trailingLength = LoadUInt32BE(bytes + 12);

    std::uint32_t trailingStart = 0;
    result = stream.Tell(trailingStart);
    if (result != kKroOk) {
        fail(Failure::kTruncated, kKroSubject_Data, fixedEnd());
        return result;
    }
    const std::uint64_t recordEnd = std::uint64_t{trailingStart} + trailingLength;
    if (!EndsWithin(trailingStart, trailingLength)) {
        // The record would end past any stream position.
        return fail(Failure::kNotADocument, kKroSubject_Length, recordEnd);
    }

    std::uint32_t left = trailingLength;
    if (left > 4) result = ReadMaskStage(stream, layer, trailingStart, left);
    if (result == kKroOk && left >= 4) {
        result = ReadBlendingStage(stream, layer, left);
        if (result != kKroOk) layer->blendRangeCount = 0;
    }
    if (result == kKroOk && left > 0) result = ReadNameStage(stream, layer, left);
    if (result != kKroOk) {
        fail(Failure::kTruncated, kKroSubject_Data, recordEnd);
        return result;
    }
    if (file.dialect.readsLayerInformation) {
        result = ReadRecordInformation(stream, file.header.version, trailingStart, recordEnd, layer);
        if (result != kKroOk) {
            fail(Failure::kTruncated, kKroSubject_Data, recordEnd);
            return result;
        }
    }
    result = stream.Seek(recordEnd);
    if (result != kKroOk) fail(Failure::kTruncated, kKroSubject_Data, recordEnd);
    return result;
}
