// The reader's diagnostics: why its last operation failed, where in the file,
// what the document uses beyond Photoshop 3.0, a check of an image's data
// that decodes nothing, and the document's colour profile. Asked by our tool
// only; the operations that measure, survey or read the profile open streams
// of their own, so that no other operation's stream calls change.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/KroIdentifiers.h"
#include "pixels/ImageDataCheck.h"
#include "reader/Reader.h"

namespace {

// Copies a NUL-ended name, cut to capacity.
void CopyName(char* into, std::size_t capacity, const char* name) {
    // The capacity must be at least 1: at 0 the subtraction wraps round and the cut no longer
    // holds. One byte is kept for the NUL, so a capacity of 8 takes the first 7 characters of
    // "Multichannel".
    const std::size_t length = std::min(std::strlen(name), capacity - 1);
    std::memcpy(into, name, length);
    into[length] = 0;
}

// ToRecord turns a cause into the interface's number by adding 1, with no table between the two
// lists. These checks pin that at four points: a cause slipped into one list alone ahead of one of
// them would shift it and stop the build.
static_assert(static_cast<int>(Failure::kTruncated) + 1 == kKroCause_Truncated);
static_assert(static_cast<int>(Failure::kBadResourceBlock) + 1 == kKroCause_BadResourceBlock);
static_assert(static_cast<int>(Failure::kBadDescriptor) + 1 == kKroCause_BadDescriptor);
static_assert(static_cast<int>(Failure::kBadAdjustment) + 1 == kKroCause_BadAdjustment);

// The names of the codes later documents use: the 3.0 rules do not read them, yet know what they are.
const char* CompressionName(std::int64_t code) {
    if (code == 2) return "ZIP-compressed";
    if (code == 3) return "ZIP-compressed (with prediction)";
    return "";
}

// Layer and channel get their "none" values before the early return, so a record without a failure
// names neither and keeps cause 0 with zero offsets.
KroDiagnosis ToRecord(const Diagnosis& diagnosis, KroResult result, bool failed) {
    KroDiagnosis record{};
    record.result = result;
    record.layer = kKroNoLayer;
    record.channel = kKroNoChannel;
    if (!failed) return record;
    // Shifted by one so that 0 stays free for "no failure": a cause whose enumerator is 0 is
    // recorded as 1.
    record.cause = static_cast<std::int32_t>(diagnosis.cause) + 1;
    record.section = diagnosis.section;
    record.subject = diagnosis.subject;
    record.layer = diagnosis.layer;
    record.channel = diagnosis.channel;
    record.offset = diagnosis.offset;
    record.neededEnd = diagnosis.neededEnd;
    record.streamEnd = diagnosis.streamEnd;
    record.value = diagnosis.value;
    record.limit = diagnosis.limit;
    // Only for a compression code do the values 2 and 3 have these names; under another subject
    // the same number means something else.
    if (diagnosis.subject == kKroSubject_Compression) {
        CopyName(record.valueName, sizeof record.valueName, CompressionName(diagnosis.value));
    }
    return record;
}

// The table is indexed by the mode number, and its null entries at 5 and 6 are modes without a
// name, which get the numbered text as 10 and above do.
void PutColorModeName(char* into, std::size_t capacity, std::uint32_t mode) {
    static constexpr const char* kNames[] = {"Bitmap", "Grayscale", "Indexed", "RGB", "CMYK",
                                             nullptr,  nullptr,     "Multichannel", "Duotone", "Lab"};
    if (mode < std::size(kNames) && kNames[mode] != nullptr) {
        CopyName(into, capacity, kNames[mode]);
    } else {
        // Only the low 16 bits are printed, while the table test above uses the whole value: 65541
        // is not looked up as 5, yet reads "colour mode 5".
        std::snprintf(into, capacity, "colour mode %u", static_cast<unsigned>(mode & 0xFFFF));
    }
}

// What a parse found that goes beyond Photoshop 3.0.
std::uint32_t FeaturesOf(const PS30FileDescription& file) {
    std::uint32_t features = 0;
    const auto note = [&features](bool used, std::uint32_t feature) {
        if (used) features |= feature;
    };
    note(file.header.version == 2, kKroFeature_LargeDocument);
    note(file.header.depth == 32, kKroFeature_FloatSamples);
    note(file.header.colorMode == kMode_Lab, kKroFeature_Lab);
    note(file.header.colorMode == kMode_Multichannel, kKroFeature_Multichannel);
    // Index 0 is a real transparent colour, hence the test for zero or more; the index counts only
    // in indexed mode.
    note(file.header.colorMode == kMode_Indexed && file.transparentIndex >= 0, kKroFeature_TransparentIndex);
    note(file.layerSource == LayerSource::kLr16, kKroFeature_LayersInLr16);
    note(file.layerSource == LayerSource::kLr32, kKroFeature_LayersInLr32);
    note(file.layerSource == LayerSource::kLayr, kKroFeature_LayersInLayr);
    note(file.mergedTransparency, kKroFeature_MergedTransparency);
    note(file.placeholderComposite, kKroFeature_PlaceholderComposite);
    return features;
}

// Assigns the features rather than adding to them, so whatever a caller wants to add must be
// merged in after this call.
void PutHeader(KroDocumentTraits& traits, const CPS30Document& document) {
    const PS30Header& header = document.file.header;
    traits.headerRead = 1;
    traits.version = header.version;
    traits.width = header.width;
    traits.height = header.height;
    traits.channels = static_cast<std::uint16_t>(header.channelCount);
    traits.depth = header.depth;
    traits.colorMode = static_cast<std::int32_t>(header.colorMode);
    PutColorModeName(traits.colorModeName, sizeof traits.colorModeName, header.colorMode);
    traits.features = FeaturesOf(document.file);
    traits.layerCount = document.layerCount;
}

}  // namespace

bool CPS30Agent_IKroReader::AnswerDiagnostics(const KroGuid& iid, void** out) noexcept {
    if (out == nullptr || !KroGuidEqual(iid, IID_IKroReaderDiagnostics)) {
        return false;
    }
    // The reference is taken before the pointer is handed out, so the caller owns one and must
    // release it; on a refusal above, out is left untouched.
    diagnostics_.AddRef();
    *out = static_cast<IKroReaderDiagnostics*>(&diagnostics_);
    return true;
}

// Finds where the data really ran out, using a fresh stream and the layout of the last parse. If
// no stream can be had, the failure comes back as it was recorded.
Diagnosis CPS30Agent_IKroReader::PlacedTruncation(const Diagnosis& failure) noexcept {
    DocumentStream stream;
    if (!dataObject_ || OpenDocumentStream(stream) != kKroOk) {
        return failure;
    }
    const std::uint64_t streamEnd = MeasureStreamEnd(stream);
    Diagnosis placed = failure;
    placed.streamEnd = streamEnd;
    // Image data is walked again by the image check, whose problem replaces the recorded one. If
    // it finds none, the recorded failure stands with just the stream's end added.
    if (failure.section == kKroSection_LayerChannel || failure.section == kKroSection_Composite) {
        const ImageDataFindings findings = ::CheckImageData(document_, stream, failure.layer, streamEnd);
        if (findings.result != kKroOk) return findings.problem;
        return placed;
    }
    const Diagnostics& diagnostics = document_.diagnostics;
    for (int i = 0; i < diagnostics.PartCount(); ++i) {
        const PassedPart& part = diagnostics.Part(i);
        // The first part in recorded order that ends past the stream is blamed, even if the
        // failure was noticed later. With a stream of 1000 bytes, a part from 900 to 1200 is
        // reported, while one ending exactly at 1000 fits.
        if (part.end > streamEnd) {
            placed = DiagnosisAt(failure.cause, part.section, kKroSubject_Data, part.offset, part.end);
            placed.streamEnd = streamEnd;
            return placed;
        }
    }
    return placed;
}

KroResult KRO_CALL CPS30Agent_IKroReader::DiagnosticsInterface::GetDiagnosis(KroDiagnosis* diagnosis,
                                                                    std::int32_t measureStream) noexcept {
    if (diagnosis == nullptr) {
        return kKroErr_BadArgument;
    }
    const Diagnostics& sink = reader_.document_.diagnostics;
    Diagnosis failure = sink.First();
    // Only these two causes concern the stream's end, so only they are worth opening and measuring
    // a stream for.
    const bool truncation = failure.cause == Failure::kTruncated || failure.cause == Failure::kSectionPastStream;
    if (sink.Failed() && truncation && measureStream != 0) {
        failure = reader_.PlacedTruncation(failure);
    }
    *diagnosis = ToRecord(failure, reader_.lastResult_, sink.Failed());
    // Success here means the question was answered; the result of the failed operation travels
    // inside the record.
    return kKroOk;
}

// Answers in two stages: first from the reader's last parse, then, if a survey is asked for, from
// a fresh parse that overwrites the header fields. A survey that cannot open the stream or reach a
// header leaves the first answer standing and still returns success.
KroResult KRO_CALL CPS30Agent_IKroReader::DiagnosticsInterface::GetDocumentTraits(KroDocumentTraits* traits,
                                                                         std::int32_t survey) noexcept {
    if (traits == nullptr) {
        return kKroErr_BadArgument;
    }
    *traits = KroDocumentTraits{};
    const CPS30Document& document = reader_.document_;
    const DocumentDialect& dialect = document.file.dialect;
    traits->rules = dialect.readsLaterInformation ? kKroRules_Later : kKroRules_Photoshop30;
    CopyName(traits->rulesName, sizeof traits->rulesName,
             dialect.readsLaterInformation ? "later Photoshop" : "Photoshop 3.0");
    traits->smallestSide = dialect.smallestSide;
    traits->largestSide[0] = dialect.largestSide[0];
    traits->largestSide[1] = dialect.largestSide[1];
    traits->newestVersion = dialect.newestVersion;
    // A header counts as read once the diagnostics list its part; without it the header fields
    // stay zero and headerRead stays 0.
    bool headerRead = false;
    for (int i = 0; i < document.diagnostics.PartCount(); ++i)
        headerRead = headerRead || document.diagnostics.Part(i).section == kKroSection_Header;
    if (headerRead) PutHeader(*traits, document);
    // Merged after PutHeader, which would otherwise overwrite these bits.
    traits->features |= document.diagnostics.Noted();
    if (survey == 0 || !reader_.dataObject_) {
        return kKroOk;
    }
    // The survey reads the file by the rules of later documents, whatever the
    // module's own: what a file needs beyond Photoshop 3.0 is the same to any.
    DocumentStream stream;
    if (reader_.OpenDocumentStream(stream) != kKroOk) {
        return kKroOk;
    }
    // A separate document, so the survey leaves the reader's own layers, selection and diagnosis
    // alone.
    CPS30Document reading(kPSDDialect);
    reading.AttachServices(reader_.handleService_.Get(), reader_.Memory(), reader_.Host());
    // The result is dropped on purpose: a parse that fails halfway still tells about the parts it
    // passed, and the header test below decides whether that is enough.
    reading.ParseDocument(stream);  // as far as it reads
    bool surveyedHeader = false;
    for (int i = 0; i < reading.diagnostics.PartCount(); ++i)
        surveyedHeader = surveyedHeader || reading.diagnostics.Part(i).section == kKroSection_Header;
    if (!surveyedHeader) {
        return kKroOk;
    }
    PutHeader(*traits, reading);
    // The largest 64-bit value stands in for a measured end, since the survey wants the features
    // the image data uses and not where it is cut off.
    constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};
    for (std::int32_t image = kCompositeImage; image < reading.layerCount; ++image) {
        traits->features |= ::CheckImageData(reading, stream, image, kNoEnd).features;
    }
    return kKroOk;
}

// The record is filled with a clean result before the image number is tested, so each later exit
// has only to set the result, which is both stored and returned.
KroResult KRO_CALL CPS30Agent_IKroReader::DiagnosticsInterface::CheckImageData(std::int32_t image,
                                                                     KroDiagnosis* diagnosis) noexcept {
    if (diagnosis == nullptr) {
        return kKroErr_BadArgument;
    }
    *diagnosis = ToRecord(Diagnosis{}, kKroOk, false);
    const CPS30Document& document = reader_.document_;
    if (image < kCompositeImage || image >= document.layerCount) {
        return diagnosis->result = kKroErr_BadArgument;
    }
    DocumentStream stream;
    const KroResult opened = reader_.OpenDocumentStream(stream);
    if (opened != kKroOk) {
        return diagnosis->result = opened;
    }
    const std::uint64_t streamEnd = MeasureStreamEnd(stream);
    // The leading :: is needed: inside this method the plain name would find the method itself,
    // not the free function.
    const ImageDataFindings findings = ::CheckImageData(document, stream, image, streamEnd);
    *diagnosis = ToRecord(findings.problem, findings.result, findings.result != kKroOk);
    // Set after ToRecord, which leaves the end at 0 when nothing failed, so the caller learns the
    // measured length either way.
    diagnosis->streamEnd = streamEnd;
    return findings.result;
}

// Meant to be called twice: with null bytes to learn the length, then with a buffer of that size.
// A document without a profile, or no data object, gives length 0 and success.
KroResult KRO_CALL CPS30Agent_IKroReader::DiagnosticsInterface::GetColorProfile(std::uint8_t* bytes,
                                                                      std::uint32_t capacity,
                                                                      std::uint32_t* length) noexcept {
    if (length == nullptr) {
        return kKroErr_BadArgument;
    }
    const PS30FileDescription& file = reader_.document_.file;
    *length = reader_.dataObject_ ? file.colorProfileLength : 0;
    if (bytes == nullptr || *length == 0) {
        return kKroOk;
    }
    // The length is already stored, so a caller refused for a small buffer knows what to bring: a
    // profile of 3000 bytes with a capacity of 1024 fails but reports 3000.
    if (capacity < *length) {
        return kKroErr_BadArgument;
    }
    DocumentStream stream;
    const KroResult opened = reader_.OpenDocumentStream(stream);
    if (opened != kKroOk) {
        return opened;
    }
    // The offset comes from the last parse and counts from the start of the file, so the new
    // stream must be positioned before the read; a failure of either step is reported as a failed
    // read.
    if (stream.Seek(file.colorProfileOffset) != kKroOk || stream.Read(bytes, *length) != kKroOk) {
        return kKroErr_ReadFailed;
    }
    return kKroOk;
}
