/*
 * Wraps a reader's optional diagnostics interface in calls that return plain values. Of obtains
 * the interface once, and the object holds it for the later queries. Each query starts from a
 * neutral record or an empty buffer, and the text fields it returns are always NUL-ended.
 */
#include "hostkit/ReaderDiagnostics.h"

namespace hostkit {
namespace {

KroDiagnosis Nothing(KroResult result) {
    KroDiagnosis diagnosis{};
    diagnosis.result = result;
    diagnosis.layer = kKroNoLayer;
    diagnosis.channel = kKroNoChannel;
    return diagnosis;
}

}  // namespace

std::optional<ReaderDiagnostics> ReaderDiagnostics::Of(IKroReader* reader) {
    if (reader == nullptr) return std::nullopt;
    KroPtr<IKroReaderDiagnostics> face;
    if (reader->QueryInterface(IID_IKroReaderDiagnostics, face.OutVoid()) != kKroOk || !face) {
        face.Detach();  // never release what a failed call left
        return std::nullopt;
    }
    return ReaderDiagnostics(std::move(face));
}

KroDiagnosis ReaderDiagnostics::LastFailure() const {
    KroDiagnosis diagnosis = Nothing(kKroOk);
    // A failed query discards whatever was written and reads as no failure at all.
    if (face_->GetDiagnosis(&diagnosis, 1) != kKroOk) return Nothing(kKroOk);
    diagnosis.valueName[sizeof diagnosis.valueName - 1] = 0;
    return diagnosis;
}

KroDocumentTraits ReaderDiagnostics::Traits(bool survey) const {
    KroDocumentTraits traits{};
    if (face_->GetDocumentTraits(&traits, survey ? 1 : 0) != kKroOk) return KroDocumentTraits{};
    traits.colorModeName[sizeof traits.colorModeName - 1] = 0;
    traits.rulesName[sizeof traits.rulesName - 1] = 0;
    return traits;
}

KroDiagnosis ReaderDiagnostics::CheckImage(std::int32_t image) const {
    KroDiagnosis diagnosis = Nothing(kKroOk);
    const KroResult result = face_->CheckImageData(image, &diagnosis);
    // The call's own return code becomes the result, so a failed check is reported here, unlike in
    // LastFailure.
    diagnosis.result = result;
    diagnosis.valueName[sizeof diagnosis.valueName - 1] = 0;
    return diagnosis;
}

std::vector<std::uint8_t> ReaderDiagnostics::ColorProfile() const {
    std::uint32_t length = 0;
    if (face_->GetColorProfile(nullptr, 0, &length) != kKroOk || length == 0) return {};
    std::vector<std::uint8_t> profile(length);
    std::uint32_t read = 0;
    // The first call gave the length; a second one that delivers any other count yields an empty
    // profile, not a partial one.
    if (face_->GetColorProfile(profile.data(), length, &read) != kKroOk || read != length) return {};
    return profile;
}

}  // namespace hostkit
