// The 26-byte file header: what makes a file a Photoshop 3.0 document.
#include "document/BigEndian.h"
#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 26;
constexpr std::uint32_t kSignature8BPS = 0x38425053;  // "8BPS"

}  // namespace

KroResult CPS30Document::ReadHeaderInto(DocumentStream& stream, PS30Header* header) {
    if (!stream.HasStream()) {
        return kKroErr_BadFormat;
    }
    std::uint8_t bytes[kHeaderBytes];
    if (stream.Read(bytes) != kKroOk) {
        return ToKroResult(Failure::kTruncated);
    }
    if (LoadUInt32BE(bytes) != kSignature8BPS || LoadUInt16BE(bytes + 4) != file.dialect.version) {
        return ToKroResult(Failure::kNotADocument);
    }
    // Bytes 6 to 11 are reserved and not looked at. Channel count, size, depth
    // and mode are taken as they are: the format choice refuses what it cannot
    // deliver.
    header->channelCount = static_cast<std::int16_t>(LoadUInt16BE(bytes + 12));
    header->height = static_cast<std::int32_t>(LoadUInt32BE(bytes + 14));
    header->width = static_cast<std::int32_t>(LoadUInt32BE(bytes + 18));
    header->depth = static_cast<std::int16_t>(LoadUInt16BE(bytes + 22));
    header->colorMode = LoadUInt16BE(bytes + 24);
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

KroResult CPS30Document::CheckHeader(DocumentStream& stream) {
    return stream.HasStream() ? ReadHeader(stream) : kKroErr_BadFormat;
}
