// Why the module refused a document or an image, and what a document needs
// beyond Photoshop 3.0, in words: all of it from the module's own
// diagnostics (the cause, the section, layer and channel, the byte offset,
// the end it needed and the stream's end), none from reading the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/report/DocumentReport.h"
#include "host/KroReaderDiagnostics.h"
#include "hostkit/Import.h"

namespace psd30 {

// The words of a diagnosis ("truncated: the image resources (from byte 30)
// ends at byte 90, past the end of the file at 60"), or nothing for a cause
// the words do not name. traits: the module's, for whose rules refused.
std::optional<std::string> DiagnosisWords(const KroDiagnosis& diagnosis, const std::optional<KroDocumentTraits>& traits);

// Why a document could not be attached.
std::string DocumentFailureWords(KroResult attach, const std::optional<KroDiagnosis>& diagnosis,
                                 const std::optional<KroDocumentTraits>& traits);

class RefusalWords {
public:
    explicit RefusalWords(const DocumentReport& report) : report_(report) {}
    // The failure of image id's transfer.
    std::string ImageFailure(std::int32_t id, KroResult result, const hostkit::ImportedImage& image) const;

private:
    const DocumentReport& report_;
};

// What the module's check of each image's data found that a transfer would
// meet ("ZIP-compressed channel (compression 2) in layer 0 is not supported",
// a truncation), for info and probe, which ask for no pixels.
std::vector<std::string> PixelDataWarnings(const DocumentReport& report);

// What the file needs beyond Photoshop 3.0, in file order:
// {"PSB", "16-bit layers in Lr16", "ZIP-compressed channels"}; empty for a 3.0 file.
std::vector<std::string> NeededFeatures(const KroDocumentTraits& traits);

// "the Photoshop 3.0 rules of libps30agent.so": the rules the module says it reads by.
std::string RulesApplied(const std::optional<KroDocumentTraits>& moduleTraits, const std::string& modulePath);

// What a document is to the module: "Photoshop 3.0" under the 3.0 rules,
// "Photoshop document (PSD)" or "large document (PSB)" under the later ones.
std::string DocumentKind(const std::optional<KroDocumentTraits>& moduleTraits, const std::optional<DocumentHeader>& header);

}  // namespace psd30
