// The image data check: whether a transfer of one image would meet an unknown
// compression code or data past the stream's end, found without decoding by
// reading only each channel's compression code and row length table.
#pragma once

#include <cstdint>

#include "document/Diagnosis.h"
#include "document/PS30Document.h"
#include "pixels/RowDecoder.h"

struct ImageDataFindings {
    KroResult result = kKroOk;  // as a transfer would see the first problem
    Diagnosis problem;          // meaningful when result is not Ok
    std::uint32_t features = 0; // kKroFeature_Zip and kKroFeature_ZipPredicted for the codes seen
};

// The decoder of a compression code in a dialect's documents, or null for a code it does not know.
inline const RowDecoder* DialectRowDecoder(const DocumentDialect& dialect, std::uint16_t code) {
    return dialect.zipCompression ? PSDRowDecoder(code) : PS30RowDecoder(code);
}

// The feature a channel's compression code is (ZIP, with or without prediction), or none.
constexpr std::uint32_t CompressionFeature(std::uint16_t code) {
    if (code == 2) return kKroFeature_Zip;
    if (code == 3) return kKroFeature_ZipPredicted;
    return 0;
}

// image: kCompositeImage or a layer of doc's last parse; streamEnd: the
// number of bytes the stream holds.
ImageDataFindings CheckImageData(const CPS30Document& doc, DocumentStream& stream, std::int32_t image,
                                 std::uint64_t streamEnd);

// The number of bytes a stream holds, found by reading single bytes (about
// 33 reads); it leaves the stream's position anywhere.
std::uint64_t MeasureStreamEnd(DocumentStream& stream);
