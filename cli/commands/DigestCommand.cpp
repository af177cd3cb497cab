// psd30 digest: one tab-separated line per image with the format SetFormat
// received and SHA-256 digests of its palette and rows, for conformance checks.
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

#include "cli/DocumentSource.h"
#include "cli/Messages.h"
#include "cli/ModuleSession.h"
#include "cli/Options.h"
#include "cli/export/ImageConsumer.h"
#include "cli/platform/Sha256.h"
#include "cli/report/RefusalWords.h"
#include "cli/report/ResultText.h"

namespace psd30 {
namespace {

// Failed lines print this many dashes, so that every line has the same number of columns; it must
// change along with the fields printed at the end of RunDigest.
constexpr int kFormatFieldCount = 9;  // pixelType ... rows-sha256

// Made afresh for each image. It picks the pixel type, hashes the rows as they arrive and
// remembers a refusal, so that RunDigest can read both after the import.
class DigestConsumer final : public ImageConsumer {
public:
    explicit DigestConsumer(const TypeRequest& request) : request_(request) {}

    std::optional<std::int32_t> Choose(std::span<const std::int32_t> candidates, std::string& refusal) override {
        std::optional<std::int32_t> choice = ChooseType(request_, candidates);
        if (!choice) {
            // Kept here as well as handed back, because the report is written only after the
            // import has returned.
            refusal_ = "type " + Describe(request_) + " is not offered (offered: " + DescribeCandidates(candidates) + ")";
            refusal = refusal_;
        }
        return choice;
    }

    void Row(const KroPixelFormat&, std::int32_t, const std::uint8_t* bytes, std::int32_t rowBytes) override {
        // Rows are hashed in full and without separators, so the digest depends on the bytes and
        // their order, not on how they were split into rows.
        if (bytes && rowBytes > 0) rows_.Update({bytes, static_cast<std::size_t>(rowBytes)});
    }

    const std::string& refusal() const { return refusal_; }
    // Ends the hash, so it is called once, after the last row.
    std::string RowsDigest() { return rows_.FinishHex(); }

private:
    TypeRequest request_;
    std::string refusal_;
    Sha256 rows_;
};

// The palette as 8-byte records (flags, red, green, blue; 16-bit little-endian each).
std::string PaletteDigest(const KroPixelFormat& format) {
    const std::int32_t count = std::clamp<std::int32_t>(format.paletteCount, 0, kKroPaletteCapacity);
    // A dash tells an image without a palette from one whose palette was hashed.
    if (count == 0) return "-";
    Sha256 hash;
    for (std::int32_t i = 0; i < count; ++i) {
        const KroColorEntry& entry = format.palette[i];
        std::uint8_t record[8];
        const std::uint16_t fields[4] = {entry.flags, entry.red, entry.green, entry.blue};
        for (int f = 0; f < 4; ++f) {
            // Split by hand rather than copied from memory, so the digest is the same on machines
            // of either byte order: 0x1234 is hashed as 34 12.
            record[2 * f] = static_cast<std::uint8_t>(fields[f] & 0xFF);
            record[2 * f + 1] = static_cast<std::uint8_t>(fields[f] >> 8);
        }
        hash.Update(record);
    }
    return hash.FinishHex();
}

// Each dash brings its own leading tab, so the text follows directly on the result column.
std::string Dashes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\t-";
    return text;
}

std::string ImageName(std::int32_t id) { return id < 0 ? "composite" : "layer:" + std::to_string(id); }

}  // namespace

// Imports each source with its own set of consumers, then prints a single line for a document that
// failed as a whole, or otherwise one per image. A failure marks the exit status and the run goes
// on with the next image or document.
int RunDigest(const DigestOptions& options, const CommonOptions& common) {
    std::unique_ptr<ModuleSession> session = ModuleSession::OpenOrReport(common.plugin);
    if (!session) return kExitSomeFailed;
    int status = kExitSuccess;
    const std::vector<DocumentSource> sources = ExpandInputsReporting(options.files, options.recursive, status);
    for (const DocumentSource& source : sources) {
        const std::string& path = source.display;
        // Owns the consumers; the import works with plain pointers into it, so it must outlive
        // ImportSource and is read again when the lines are printed.
        std::map<std::int32_t, std::unique_ptr<DigestConsumer>> consumers;
        hostkit::ImportOptions importOptions;
        importOptions.probe = false;
        // Supplies the diagnostics from which the wording of a failed attach is made further down.
        importOptions.diagnose = true;
        AttachConsumers(importOptions, [&](std::int32_t id) -> ImageConsumer* {
            auto& consumer = consumers[id];
            consumer = std::make_unique<DigestConsumer>(options.type);
            return consumer.get();
        });
        const hostkit::ImportResult result = ImportSource(session->environment(), source, importOptions);

        if (result.createResult != kKroOk || result.attachResult != kKroOk) {
            // A failed create comes first, as it is the earlier step and the attach result then
            // says nothing of its own.
            const KroResult failure = result.createResult != kKroOk ? result.createResult : result.attachResult;
            std::cout << path << "\tdocument\t" << ResultName(failure) << Dashes(kFormatFieldCount) << "\n";
            // A document held in memory has no file to examine, so only sources with a path are
            // checked for being unopenable.
            const std::optional<std::string> unopenable = source.FromMemory() ? std::nullopt : UnopenableReason(source.path);
            const std::optional<KroDiagnosis> diagnosis = result.diagnostics ? result.diagnostics->attach : std::nullopt;
            const std::optional<KroDocumentTraits> traits =
                result.diagnostics ? std::optional(result.diagnostics->traits) : std::nullopt;
            // The most concrete reason wins: the file cannot be opened, then the create result,
            // then the attach failure with its diagnosis and traits.
            ReportError(path, unopenable ? *unopenable
                                         : result.createResult != kKroOk ? ResultWords(failure)
                                                                         : DocumentFailureWords(failure, diagnosis, traits));
            status = kExitSomeFailed;
            continue;
        }
        for (const hostkit::ImportedImage& image : result.images) {
            // Looked up with count first, because operator[] would add an empty entry for an image
            // that never got a consumer.
            DigestConsumer* consumer = consumers.count(image.id) ? consumers[image.id].get() : nullptr;
            // A failed selection outranks the image's own result, which belongs to a later step.
            const KroResult outcome = image.selectResult != kKroOk ? image.selectResult : image.result;
            std::cout << path << "\t" << ImageName(image.id) << "\t";
            // Tested before the outcome, so a type that was not offered reads as refused whatever
            // result the import recorded.
            if (consumer && !consumer->refusal().empty()) {
                std::cout << "refused" << Dashes(kFormatFieldCount) << "\n";
                ReportError(path, ImageName(image.id) + ": " + consumer->refusal());
                status = kExitSomeFailed;
                continue;
            }
            if (outcome != kKroOk) {
                std::cout << ResultName(outcome) << Dashes(kFormatFieldCount) << "\n";
                ReportError(path, ImageName(image.id) + ": " + ImageFailureWords(outcome));
                status = kExitSomeFailed;
                continue;
            }
            // Success without a format means there is nothing to digest; the line still appears,
            // and the exit status is left alone.
            if (!image.format || !consumer) {
                std::cout << "0" << Dashes(kFormatFieldCount) << "\n";
                continue;
            }
            const KroPixelFormat& f = *image.format;
            std::cout << "0\t" << f.pixelType << "\t" << f.width << "\t" << f.height << "\t" << f.rowBytes << "\t"
                      << f.componentsPerPixel << "\t" << f.bitsPerComponent << "\t" << f.paletteCount << "\t"
                      << PaletteDigest(f) << "\t" << consumer->RowsDigest() << "\n";
        }
    }
    std::cout.flush();
    return status;
}

}  // namespace psd30
