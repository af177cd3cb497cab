// The layer-and-mask section: where it and the layers' channel data lie, and
// every layer record, in one array; in dialects of later documents also the
// global additional information after the global layer mask.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "document/AdditionalInformation.h"
#include "document/CheckedMath.h"
#include "document/Failure.h"
#include "document/PS30Document.h"

namespace {

constexpr std::uint32_t kNoLayerInfo = 2;  // I at or below: no layers

struct LayersBlock {
    LayerSource source = LayerSource::kNone;
    std::uint64_t dataStart = 0;
    std::uint64_t length = 0;
};

LayerSource LayersBlockSource(std::string_view key) {
    if (key == "Lr16") return LayerSource::kLr16;
    if (key == "Lr32") return LayerSource::kLr32;
    if (key == "Layr") return LayerSource::kLayr;
    return LayerSource::kNone;
}

bool MarksMergedTransparency(std::string_view key) { return key == "Mtrn" || key == "Mt16" || key == "Mt32"; }

// Where a pattern block's place is kept (one a depth's key), or -1.
int PatternBlockSlot(std::string_view key) {
    return key == "Patt" ? 0 : key == "Pat2" ? 1 : key == "Pat3" ? 2 : -1;
}

}  // namespace

KroResult CPS30Document::ReadLayers(DocumentStream& stream) {
    std::uint16_t storedCount = 0;
    const std::uint64_t countAt = stream.Offset();
    const auto fail = [&](Failure cause, std::uint64_t neededEnd) {
        return diagnostics.Fail(cause, kKroSection_LayerInfo, kKroSubject_LayerCount, countAt, neededEnd);
    };
    if (stream.ReadUInt16(storedCount) != kKroOk) {
        return fail(Failure::kTruncated, countAt + 2);
    }
    ReleaseLayers();
    // A negative count says the first alpha channel holds the merged
    // transparency; its magnitude is the number of records. -32768 has no
    // magnitude that the count can hold.
    const auto signedCount = static_cast<std::int16_t>(storedCount);
    if (signedCount == std::numeric_limits<std::int16_t>::min()) {
        Diagnosis diagnosis = DiagnosisAt(Failure::kNotADocument, kKroSection_LayerInfo, kKroSubject_LayerCount,
                                          countAt, countAt + 2);
        diagnosis.value = signedCount;
        return diagnostics.Fail(diagnosis);
    }
    if (signedCount < 0 && file.dialect.readsLaterInformation) {
        file.mergedTransparency = true;
    }
    const std::int16_t count = signedCount < 0 ? static_cast<std::int16_t>(-signedCount) : signedCount;
    file.storedLayerCount = storedCount;
    file.layoutKept = false;
    file.dataStartsNoted = false;

    if (count > 0) {
        if (memory == nullptr) {
            return fail(Failure::kNoMemory, countAt + 2);
        }
        const std::uint32_t bytes = static_cast<std::uint32_t>(count) * sizeof(PS30Layer);
        layers = static_cast<PS30Layer*>(memory->Allocate(bytes));
        if (layers == nullptr) {
            return fail(Failure::kNoMemory, countAt + 2);
        }
        layerCount = count;
        for (std::int16_t i = 0; i < count; ++i) {
            std::memset(&layers[i], 0, sizeof(PS30Layer));
            // Whatever stopped the record (also a record that is no layer
            // record), the section reports a failed read, as hosts expect;
            // the record's own diagnosis says what it was.
            const std::uint64_t recordAt = stream.Offset();
            if (ReadLayerRecord(stream, &layers[i]) != kKroOk) {
                ReleaseLayers();
                Diagnosis diagnosis = DiagnosisAt(Failure::kTruncated, kKroSection_LayerRecord, kKroSubject_Data,
                                                  recordAt, 0);
                diagnosis.layer = i;
                return diagnostics.Fail(diagnosis);
            }
            layers[i].recordStart = recordAt;
            layers[i].recordLength = stream.Offset() - recordAt;
        }
        if (file.dialect.readsLayerInformation) {
            AssignGroupParents(layers, layerCount);
        }
    }

    std::uint32_t dataStart = 0;
    if (stream.Tell(dataStart) != kKroOk) {
        ReleaseLayers();
        return fail(Failure::kTruncated, 0);
    }
    file.layerDataStart = static_cast<std::int32_t>(dataStart);
    NoteDataStarts();
    return kKroOk;
}

// The global layer mask (a 4-byte length and its data) comes first, then
// blocks padded to a multiple of 4 bytes. A block the section cannot hold, or
// no block signature, ends the walk: what follows is not read. A read the
// stream fails is a failed parse, as everywhere.
KroResult CPS30Document::ReadGlobalInformation(DocumentStream& stream, std::uint64_t start, std::uint64_t end) {
    std::uint32_t maskLength = 0;
    if (start + 4 > end) {
        return kKroOk;
    }
    diagnostics.Pass(kKroSection_GlobalBlocks, start, end);
    const auto truncated = [&] {
        return diagnostics.Fail(Failure::kTruncated, kKroSection_GlobalBlocks, kKroSubject_Data, start, end);
    };
    if (stream.Seek(start) != kKroOk || stream.ReadUInt32(maskLength) != kKroOk) {
        return truncated();
    }
    LayersBlock layersBlock;
    InformationWalk walk(stream, file.header.version, start + 4 + maskLength, end, true);
    while (const std::optional<InformationBlock> block = walk.Next()) {
        if (MarksMergedTransparency(block->Key())) {
            file.mergedTransparency = true;
        }
        if (const int slot = PatternBlockSlot(block->Key()); slot >= 0) {
            file.patternBlocks[slot] = {block->dataStart, block->length};
        }
        const LayerSource source = LayersBlockSource(block->Key());
        if (source != LayerSource::kNone && layersBlock.source == LayerSource::kNone) {
            layersBlock = LayersBlock{source, block->dataStart, block->length};
        }
    }
    if (walk.Failed()) {
        return truncated();
    }
    // Layers come from the block only where the layer info holds none.
    if (layerCount > 0 || layersBlock.source == LayerSource::kNone || layersBlock.length < 2) {
        return kKroOk;
    }
    if (stream.Seek(layersBlock.dataStart) != kKroOk) {
        return truncated();
    }
    const KroResult result = ReadLayers(stream);
    if (result == kKroOk && layerCount > 0) {
        file.layerSource = layersBlock.source;
    }
    return result;
}

KroResult CPS30Document::ReadLayerSectionLength(DocumentStream& stream, std::uint64_t& length, std::uint32_t& start,
                                                std::uint64_t& lengthAt) {
    const std::uint32_t width = LengthWidthsOf(file.header).section;
    lengthAt = stream.Offset();
    if (stream.ReadLength(width, length) != kKroOk || stream.Tell(start) != kKroOk) {
        return diagnostics.Fail(Failure::kTruncated, kKroSection_LayerAndMask, kKroSubject_Length, lengthAt,
                                lengthAt + width);
    }
    return kKroOk;
}

KroResult CPS30Document::ReadLayerAndMaskInfo(DocumentStream& stream) {
    const LengthWidths widths = LengthWidthsOf(file.header);
    std::uint64_t storedLength = 0;
    std::uint32_t sectionStart = 0;
    std::uint64_t lengthAt = 0;
    if (const KroResult result = ReadLayerSectionLength(stream, storedLength, sectionStart, lengthAt); result != kKroOk)
        return result;
    // The composite image data begins where the section ends; that position
    // must exist for any stream, whose positions are 32-bit.
    if (storedLength > std::numeric_limits<std::uint32_t>::max() ||
        !EndsWithin(sectionStart, static_cast<std::uint32_t>(storedLength))) {
        return diagnostics.Fail(Failure::kSectionPastStream, kKroSection_LayerAndMask, kKroSubject_Data, lengthAt,
                                lengthAt + widths.section + storedLength);
    }
    const auto sectionLength = static_cast<std::uint32_t>(storedLength);
    const std::uint64_t sectionEnd = std::uint64_t{sectionStart} + sectionLength;
    file.layerSectionStart = static_cast<std::int32_t>(sectionStart);
    file.layerSectionLength = sectionLength;
    diagnostics.Pass(kKroSection_LayerAndMask, lengthAt, sectionEnd);

    // S at or below the width of I: no layer info.
    const bool hasLayerInfo = sectionLength > widths.section;
    std::uint64_t infoLength = 0;
    const std::uint64_t infoAt = stream.Offset();
    if (hasLayerInfo) {
        if (stream.ReadLength(widths.section, infoLength) != kKroOk) {
            return diagnostics.Fail(Failure::kTruncated, kKroSection_LayerInfo, kKroSubject_Length, infoAt,
                                    infoAt + widths.section);
        }
        diagnostics.Pass(kKroSection_LayerInfo, infoAt, infoAt + widths.section + infoLength);
        file.layerInfoLength = infoLength;
    }
    if (hasLayerInfo && infoLength > kNoLayerInfo) {
        if (const KroResult result = ReadLayers(stream); result != kKroOk) {
            return result;
        }
        file.layerSource = layerCount > 0 ? LayerSource::kLayerInfo : LayerSource::kNone;
    } else {
        ReleaseLayers();
        if (stream.Seek(sectionEnd) != kKroOk) {
            return diagnostics.Fail(Failure::kTruncated, kKroSection_LayerAndMask, kKroSubject_Data, lengthAt,
                                    sectionEnd);
        }
    }
    if (!file.dialect.readsLaterInformation || !hasLayerInfo || infoLength > sectionLength) {
        return kKroOk;
    }
    const std::uint64_t infoEnd = std::uint64_t{sectionStart} + widths.section + infoLength;
    return ReadGlobalInformation(stream, infoEnd, sectionEnd);
}
