// The layer-and-mask section: where it and the layers' channel data lie, and
// every layer record, in one array.
#include <cstdint>
#include <cstring>

#include "document/CheckedMath.h"
#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::uint32_t kNoLayerInfoSection = 4;  // S at or below: no layer info
constexpr std::uint32_t kNoLayerInfo = 2;         // I at or below: no layers

}  // namespace

KroResult CPS30Document::ReadLayerAndMaskInfo(DocumentStream& stream) {
    std::uint32_t sectionLength = 0;
    std::uint32_t sectionStart = 0;
    if (stream.ReadUInt32(sectionLength) != kKroOk || stream.Tell(sectionStart) != kKroOk) {
        return kKroErr_ReadFailed;
    }
    // The composite image data begins where the section ends; that position
    // must exist for any stream.
    if (!EndsWithin(sectionStart, sectionLength)) {
        return ToKroResult(Failure::kSectionPastStream);
    }
    file.layerSectionStart = static_cast<std::int32_t>(sectionStart);
    file.layerSectionLength = sectionLength;

    std::uint32_t infoLength = 0;
    if (sectionLength > kNoLayerInfoSection) {
        if (stream.ReadUInt32(infoLength) != kKroOk) {
            return kKroErr_ReadFailed;
        }
    }
    if (sectionLength <= kNoLayerInfoSection || infoLength <= kNoLayerInfo) {
        ReleaseLayers();
        return stream.Seek(std::uint64_t{sectionStart} + sectionLength) == kKroOk ? kKroOk : kKroErr_ReadFailed;
    }

    std::uint16_t storedCount = 0;
    if (stream.ReadUInt16(storedCount) != kKroOk) {
        return kKroErr_ReadFailed;
    }
    ReleaseLayers();
    // A negative count only says the first alpha channel holds the merged
    // transparency; its magnitude is the number of records. -32768 has no
    // magnitude that the count can hold.
    const auto signedCount = static_cast<std::int16_t>(storedCount);
    if (signedCount == INT16_MIN) {
        return kKroErr_BadFormat;
    }
    const std::int16_t count = signedCount < 0 ? static_cast<std::int16_t>(-signedCount) : signedCount;

    if (count > 0) {
        if (memory == nullptr) {
            return kKroErr_OutOfMemory;
        }
        const std::uint32_t bytes = static_cast<std::uint32_t>(count) * sizeof(PS30Layer);
        layers = static_cast<PS30Layer*>(memory->Allocate(bytes));
        if (layers == nullptr) {
            return kKroErr_OutOfMemory;
        }
        layerCount = count;
        for (std::int16_t i = 0; i < count; ++i) {
            std::memset(&layers[i], 0, sizeof(PS30Layer));
            // Whatever stopped the record (also a record that is no layer
            // record), the section reports a failed read, as hosts expect.
            if (ReadLayerRecord(stream, &layers[i]) != kKroOk) {
                ReleaseLayers();
                return kKroErr_ReadFailed;
            }
        }
    }

    std::uint32_t dataStart = 0;
    if (stream.Tell(dataStart) != kKroOk) {
        ReleaseLayers();
        return kKroErr_ReadFailed;
    }
    file.layerDataStart = static_cast<std::int32_t>(dataStart);
    return kKroOk;
}
