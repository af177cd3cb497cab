// The colour-mode data section: the palette of indexed documents (and the
// planes of duotone ones), turned from three planes into RGB triples.
#include <algorithm>
#include <cstdint>

#include "document/CheckedMath.h"
#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::uint32_t kPlaneEntries = 256;
constexpr std::uint32_t kPlanes = 3;

// Reads `count` bytes of plane p (0 red, 1 green, 2 blue) into byte 3k + p of
// each entry k below count.
KroResult ReadPlane(DocumentStream& stream, std::uint8_t* table, std::uint32_t plane, std::uint32_t count) {
    std::uint8_t bytes[kPlaneEntries];
    if (stream.Read(bytes, count) != kKroOk) {
        return ToKroResult(Failure::kTruncated);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        table[kPlanes * k + plane] = bytes[k];
    }
    return kKroOk;
}

}  // namespace

KroResult CPS30Document::ReadColorModeData(DocumentStream& stream) {
    std::uint32_t length = 0;
    std::uint32_t sectionStart = 0;
    const std::uint64_t lengthAt = stream.Offset();
    if (stream.ReadUInt32(length) != kKroOk || stream.Tell(sectionStart) != kKroOk) {
        return diagnostics.Fail(Failure::kTruncated, kKroSection_ColorModeData, kKroSubject_Length, lengthAt,
                                lengthAt + 4);
    }
    const std::uint64_t sectionEnd = std::uint64_t{sectionStart} + length;
    if (!EndsWithin(sectionStart, length)) {
        return diagnostics.Fail(Failure::kSectionPastStream, kKroSection_ColorModeData, kKroSubject_Data, lengthAt,
                                sectionEnd);
    }
    diagnostics.Pass(kKroSection_ColorModeData, lengthAt, sectionEnd);
    const auto truncated = [&](std::uint64_t neededEnd) {
        return diagnostics.Fail(Failure::kTruncated, kKroSection_ColorModeData, kKroSubject_Data, lengthAt,
                                std::max(sectionEnd, neededEnd));
    };

    const std::uint32_t colorMode = file.header.colorMode;
    if (colorMode == kMode_Indexed || colorMode == kMode_Duotone) {
        if (ReplaceColorTable() != kKroOk) {
            ReleaseColorTable();
            return diagnostics.Fail(Failure::kNoMemory, kKroSection_ColorModeData, kKroSubject_Data, lengthAt,
                                    sectionEnd);
        }
        for (std::uint32_t plane = 0; plane < kPlanes; ++plane) {
            // An indexed palette is always three full planes, whatever the
            // length says; duotone data fills the planes as far as it reaches.
            std::uint32_t count = kPlaneEntries;
            if (colorMode == kMode_Duotone) {
                const std::uint32_t before = kPlaneEntries * plane;
                count = length > before ? std::min(length - before, kPlaneEntries) : 0;
            }
            if (ReadPlane(stream, colorTable, plane, count) != kKroOk) {
                return truncated(std::uint64_t{sectionStart} + kPlaneEntries * plane + count);
            }
        }
    } else {
        ReleaseColorTable();
    }

    return stream.Seek(sectionEnd) == kKroOk ? kKroOk : truncated(sectionEnd);
}
