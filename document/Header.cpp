// The 26-byte file header: what makes a file a document of the dialect, and
// which colour modes and depths each dialect's documents have.
#include <cstring>

#include "document/BigEndian.h"
#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 26;
constexpr std::uint32_t kSignature8BPS = 0x38425053;  // "8BPS"

}  // namespace

bool PS30AcceptsSamples(std::uint32_t mode, std::int16_t depth) {
    const bool knownMode = mode <= kMode_CMYK || mode == kMode_Duotone;
    return knownMode && (depth == 1 || depth == 8 || depth == 16);
}

// 32-bit samples exist for gray and RGB only; Lab and multichannel documents
// have 8 or 16 bits.
bool PSDAcceptsSamples(std::uint32_t mode, std::int16_t depth) {
    switch (mode) {
    case kMode_Grayscale:
    case kMode_RGB: return depth == 1 || depth == 8 || depth == 16 || depth == 32;
    case kMode_Lab:
    case kMode_Multichannel: return depth == 8 || depth == 16;
    default: return PS30AcceptsSamples(mode, depth);
    }
}

// A header cut short: the bytes there are tell a truncated document from
// something else (an empty file, text).
KroResult CPS30Document::ShortHeader(const std::uint8_t* bytes, std::uint32_t count) {
    constexpr std::uint8_t kSignature[4] = {'8', 'B', 'P', 'S'};
    const std::uint32_t compared = count < 4 ? count : 4;
    Diagnosis diagnosis = DiagnosisAt(Failure::kTruncated, kKroSection_Header, kKroSubject_Data, 0, kHeaderBytes);
    if (count == 0) {
        diagnosis.subject = kKroSubject_Empty;
    } else if (std::memcmp(bytes, kSignature, compared) != 0) {
        diagnosis.subject = kKroSubject_Signature;
        for (std::uint32_t i = 0; i < compared; ++i) diagnosis.value = diagnosis.value << 8 | bytes[i];
        diagnosis.limit = compared;  // how many bytes of a signature there were
    }
    return diagnostics.Fail(diagnosis);
}

KroResult CPS30Document::ReadHeaderInto(DocumentStream& stream, PS30Header* header) {
    if (!stream.HasStream()) {
        return diagnostics.Fail(Failure::kNotADocument, kKroSection_None, kKroSubject_None, 0, 0);  // no stream
    }
    std::uint8_t bytes[kHeaderBytes] = {};
    if (stream.Read(bytes) != kKroOk) {
        return ShortHeader(bytes, stream.LastCount());
    }
    const std::uint16_t version = LoadUInt16BE(bytes + 4);
    if (LoadUInt32BE(bytes) != kSignature8BPS) {
        Diagnosis diagnosis = DiagnosisAt(Failure::kNotADocument, kKroSection_Header, kKroSubject_Signature, 0, 4);
        diagnosis.value = LoadUInt32BE(bytes);
        diagnosis.limit = 4;
        return diagnostics.Fail(diagnosis);
    }
    if (version < 1 || version > file.dialect.newestVersion) {
        Diagnosis diagnosis = DiagnosisAt(Failure::kNotADocument, kKroSection_Header, kKroSubject_Version, 4, 6);
        diagnosis.value = version;
        diagnosis.limit = file.dialect.newestVersion;
        return diagnostics.Fail(diagnosis);
    }
    // Bytes 6 to 11 are reserved and not looked at. Channel count, size, depth
    // and mode are taken as they are: the format choice refuses what it cannot
    // deliver.
    header->channelCount = static_cast<std::int16_t>(LoadUInt16BE(bytes + 12));
    header->height = static_cast<std::int32_t>(LoadUInt32BE(bytes + 14));
    header->width = static_cast<std::int32_t>(LoadUInt32BE(bytes + 18));
    header->depth = static_cast<std::int16_t>(LoadUInt16BE(bytes + 22));
    header->colorMode = LoadUInt16BE(bytes + 24);
    header->version = version;
    diagnostics.Pass(kKroSection_Header, 0, kHeaderBytes);
    return kKroOk;
}

KroResult CPS30Document::ReadHeader(DocumentStream& stream) {
    PS30Header header;
    const KroResult result = ReadHeaderInto(stream, &header);
    if (result == kKroOk) {
        file.header = header;  // kept as it was until a header is read whole
    }
    return result;
}
