// The layer records' layout kept from the attach, so that a transfer's cost
// does not grow with the number of other layers.
//
// The attach parses the whole document and keeps every layer record as
// parsed, with where it lies and where its channel data begins. A transfer
// then reads again what does not grow with the layers (header, colour-mode
// data, resources, the layer section's and the layer info's lengths, the
// stored count, the global information after the records), compares the
// lengths and the count with the kept ones, and parses the selected layer's
// record again at its place: it must end where it ended and hold what it held.
// Where anything differs the transfer parses the whole document as it would
// without a kept layout (and keeps the new one); a read that fails on the way
// fails the transfer as the whole parse would have.
#include <cstdint>
#include <cstring>

#include "document/Failure.h"
#include "document/PS30Document.h"

void CPS30Document::KeepLayerLayout() {
    // Layers from a global block lie inside it, past a walk the check does not repeat.
    file.layoutKept = file.dialect.keepsLayerLayout && file.layerSource == LayerSource::kLayerInfo &&
                      layers != nullptr && file.dataStartsNoted;
}

KroResult CPS30Document::ReparseOnKeptLayout(DocumentStream& stream, bool& matches) {
    matches = false;
    KroResult result = ReadHeader(stream);
    if (result == kKroOk) result = ReadColorModeData(stream);
    if (result == kKroOk) result = ReadImageResources(stream);
    if (result != kKroOk) return result;
    const LengthWidths widths = LengthWidthsOf(file.header);
    std::uint64_t sectionLength = 0;
    std::uint32_t sectionStart = 0;
    std::uint64_t lengthAt = 0;
    if (const KroResult result = ReadLayerSectionLength(stream, sectionLength, sectionStart, lengthAt); result != kKroOk)
        return result;
    if (sectionStart != std::uint32_t(file.layerSectionStart) || sectionLength != file.layerSectionLength) {
        return kKroOk;
    }
    const std::uint64_t sectionEnd = std::uint64_t{sectionStart} + sectionLength;
    diagnostics.Pass(kKroSection_LayerAndMask, lengthAt, sectionEnd);
    std::uint64_t infoLength = 0;
    if (stream.ReadLength(widths.section, infoLength) != kKroOk) {
        return diagnostics.Fail(Failure::kTruncated, kKroSection_LayerInfo, kKroSubject_Length, sectionStart,
                                sectionStart + widths.section);
    }
    if (infoLength != file.layerInfoLength) return kKroOk;
    diagnostics.Pass(kKroSection_LayerInfo, sectionStart, sectionStart + widths.section + infoLength);
    std::uint16_t storedCount = 0;
    const std::uint64_t countAt = stream.Offset();
    if (stream.ReadUInt16(storedCount) != kKroOk) {
        return diagnostics.Fail(Failure::kTruncated, kKroSection_LayerInfo, kKroSubject_LayerCount, countAt,
                                countAt + 2);
    }
    if (storedCount != file.storedLayerCount) return kKroOk;
    if (file.dialect.readsLaterInformation && infoLength <= sectionLength) {
        const std::uint64_t infoEnd = std::uint64_t{sectionStart} + widths.section + infoLength;
        result = ReadGlobalInformation(stream, infoEnd, sectionEnd);
        if (result != kKroOk) return result;
    }
    matches = true;
    return kKroOk;
}

KroResult CPS30Document::CheckKeptRecord(DocumentStream& stream, std::int32_t index, bool& matches) {
    matches = false;
    if (index < 0 || index >= layerCount || layers == nullptr) return kKroOk;
    PS30Layer& layer = layers[index];
    const PS30Layer kept = layer;
    const auto failed = [&] {
        layer = kept;
        Diagnosis diagnosis =
            DiagnosisAt(Failure::kTruncated, kKroSection_LayerRecord, kKroSubject_Data, kept.recordStart, 0);
        diagnosis.layer = index;
        return diagnostics.Fail(diagnosis);
    };
    if (stream.Seek(kept.recordStart) != kKroOk) return failed();
    std::memset(&layer, 0, sizeof layer);
    if (ReadLayerRecord(stream, &layer) != kKroOk) return failed();
    // What the parse sets beyond the record itself.
    layer.recordStart = kept.recordStart;
    layer.recordLength = stream.Offset() - kept.recordStart;
    layer.dataStart = kept.dataStart;
    layer.parentLayer = kept.parentLayer;
    matches = std::memcmp(&layer, &kept, sizeof layer) == 0;
    return kKroOk;
}

void CPS30Document::NoteDataStarts() {
    std::uint64_t dataStart = std::uint32_t(file.layerDataStart);
    for (std::int32_t i = 0; i < layerCount; ++i) {
        layers[i].dataStart = dataStart;
        dataStart += layers[i].channelDataLength;
    }
    file.dataStartsNoted = true;
}

std::uint64_t CPS30Document::LayerDataStart(std::int32_t index) const {
    if (file.dataStartsNoted) return layers[index].dataStart;
    std::uint64_t start = std::uint32_t(file.layerDataStart);
    for (std::int32_t i = 0; i < index; ++i) start += layers[i].channelDataLength;
    return start;
}
