// The image resources section: loaded whole, then walked block by block for
// the resolution (1005), the grid and guides (1032), the transparent index
// (1047), the version info's merged-data flag (1057) and the place of the
// colour profile (1039), whose bytes are read only when asked for.
#include <cstdint>
#include <limits>

#include "document/BigEndian.h"
#include "document/CheckedMath.h"
#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::uint16_t kResolutionId = 1005;
constexpr std::uint16_t kGuidesId = 1032;
constexpr std::uint16_t kColorProfileId = 1039;
constexpr std::uint16_t kTransparentIndexId = 1047;
constexpr std::uint16_t kVersionInfoId = 1057;
constexpr std::int64_t kVersionInfoFlagAt = 4;  // after the 4-byte version: hasRealMergedData
constexpr std::uint16_t kGlobalAngleId = 1037;
constexpr std::uint16_t kGlobalAltitudeId = 1049;
constexpr std::uint32_t kPaletteEntries = 256;
constexpr std::int64_t kGuidesHeaderBytes = 16;  // version, grid cycle, count
constexpr std::int64_t kGuideEntryBytes = 5;

std::int32_t LoadInt32BE(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadUInt32BE(p)); }

// Whether the stream holds the `length` bytes from `start` on, tested by reading
// the last of them, so that a small file claiming a huge section costs no huge
// block. The stream is left at start.
bool SectionIsReadable(DocumentStream& stream, std::uint32_t start, std::uint32_t length) {
    if (!EndsWithin(start, length)) {
        return false;
    }
    std::uint8_t last = 0;
    const bool readable = stream.Seek(start + length - 1) == kKroOk && stream.Read(&last, 1) == kKroOk;
    return stream.Seek(start) == kKroOk && readable;
}

}  // namespace

KroResult CPS30Document::ReadImageResources(DocumentStream& stream) {
    std::uint32_t length = 0;
    std::uint32_t start = 0;
    const std::uint64_t lengthAt = stream.Offset();
    const auto fail = [&](Failure cause, KroDiagnosisSubject subject, std::uint64_t neededEnd) {
        return diagnostics.Fail(cause, kKroSection_ImageResources, subject, lengthAt, neededEnd);
    };
    if (stream.ReadUInt32(length) != kKroOk) {
        return fail(Failure::kTruncated, kKroSubject_Length, lengthAt + 4);
    }
    const std::uint64_t sectionEnd = lengthAt + 4 + length;
    diagnostics.Pass(kKroSection_ImageResources, lengthAt, sectionEnd);
    file.placeholderComposite = false;  // a transfer reads the section again: only what it holds now counts
    if (length == 0) {
        return kKroOk;
    }
    // The walk measures the section with signed 32-bit positions.
    if (length > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return fail(Failure::kSectionTooLarge, kKroSubject_Data, sectionEnd);
    }
    if (handles == nullptr) {
        return fail(Failure::kNoMemory, kKroSubject_Data, sectionEnd);
    }
    if (stream.Tell(start) != kKroOk || !SectionIsReadable(stream, start, length)) {
        return fail(Failure::kTruncated, kKroSubject_Data, sectionEnd);
    }

    HostHandle block(handles);
    if (!block.Allocate(length)) {
        return fail(Failure::kNoMemory, kKroSubject_Data, sectionEnd);
    }
    if (stream.Read(block.Data(), length) != kKroOk) {
        return fail(Failure::kTruncated, kKroSubject_Data, sectionEnd);
    }
    const KroResult result = WalkImageResources(block.Data(), static_cast<std::int32_t>(length));
    // The walk places the profile within the section; the file's offset is the section's plus that.
    if (file.colorProfileLength != 0) file.colorProfileOffset += start;
    if (result == kKroErr_BadResourceBlock) {
        return fail(Failure::kBadResourceBlock, kKroSubject_Data, sectionEnd);
    }
    return result;
}

KroResult CPS30Document::WalkImageResources(const std::uint8_t* data, std::int32_t n) {
    // Positions are 64-bit here so that no size from the file can wrap them.
    const std::int64_t end = n;
    std::int64_t block = 0;
    while (block < end - 10) {
        const std::uint16_t id = LoadUInt16BE(data + block + 4);
        const std::int64_t nameLength = data[block + 6];
        // The name field (its length byte included) is padded to an even size.
        const std::int64_t sizeAt = block + 6 + ((nameLength + 2) & ~std::int64_t{1});
        if (sizeAt >= end - 4) {
            return ToKroResult(Failure::kBadResourceBlock);
        }
        const std::int32_t size = LoadInt32BE(data + sizeAt);
        if (size == 0) {
            return kKroOk;  // an empty block ends the walk
        }
        if (size < 0) {
            return ToKroResult(Failure::kBadResourceBlock);
        }
        const std::int64_t dataAt = sizeAt + 4;

        if (id == kResolutionId) {
            if (dataAt >= end - 4) {
                return ToKroResult(Failure::kBadResourceBlock);
            }
            file.resolution = LoadInt32BE(data + dataAt) / 65536.0;
        } else if (id == kGuidesId) {
            if (dataAt + kGuidesHeaderBytes > end) {
                return ToKroResult(Failure::kBadResourceBlock);
            }
            const std::int32_t stored = LoadInt32BE(data + dataAt + 12);
            // A negative count holds no guide: none is stored or published.
            const std::int32_t kept = stored < 0 ? 0 : (stored > kMaxGuides ? kMaxGuides : stored);
            if (dataAt + kGuidesHeaderBytes + kGuideEntryBytes * kept > end) {
                return ToKroResult(Failure::kBadResourceBlock);
            }
            const std::uint8_t* entry = data + dataAt + kGuidesHeaderBytes;
            for (std::int32_t i = 0; i < kept; ++i, entry += kGuideEntryBytes) {
                file.guides[i].position = LoadInt32BE(entry);
                file.guides[i].direction = static_cast<std::int8_t>(entry[4]);
            }
            file.guideCount = kept;
        } else if (id == kTransparentIndexId && file.dialect.readsLaterInformation && size >= 2 && dataAt + 2 <= end) {
            // An index past the palette (65535 is written for none) marks none.
            const std::uint16_t index = LoadUInt16BE(data + dataAt);
            file.transparentIndex = index < kPaletteEntries ? index : -1;
        } else if (id == kVersionInfoId && file.dialect.readsLaterInformation && size > kVersionInfoFlagAt &&
                   dataAt + kVersionInfoFlagAt < end) {
            // Written by later versions; 0 when the stored composite is only a
            // placeholder (compatibility off), the picture being in the layers.
            file.placeholderComposite = data[dataAt + kVersionInfoFlagAt] == 0;
        } else if (id == kGlobalAngleId && file.dialect.readsLaterInformation && size >= 4 && dataAt + 4 <= end) {
            file.globalLightAngle = LoadInt32BE(data + dataAt);
        } else if (id == kGlobalAltitudeId && file.dialect.readsLaterInformation && size >= 4 && dataAt + 4 <= end) {
            file.globalLightAltitude = LoadInt32BE(data + dataAt);
        } else if (id == kColorProfileId && dataAt + size <= end) {
            // Kept only whole within the section, which the stream holds.
            file.colorProfileOffset = static_cast<std::uint64_t>(dataAt);
            file.colorProfileLength = static_cast<std::uint32_t>(size);
        }

        block = dataAt + size + (size & 1);
        if (block > std::numeric_limits<std::int32_t>::max()) {
            return kKroOk;
        }
    }
    return kKroOk;
}
