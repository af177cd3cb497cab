/*
 * Puts the module's diagnoses, result codes and traits into words for the user. DiagnosisWords is
 * the centre: it tries HeaderWords for the file header, then picks by cause among the helpers, and
 * returns nothing when it has no fitting words. DocumentFailureWords and ImageFailure then fall
 * back to the result code, while PixelDataWarnings leaves the item out. The last functions
 * describe what a document needs and which rules the module applied, from its traits alone.
 */
#include "cli/report/RefusalWords.h"

#include <cstdio>
#include <filesystem>

#include "cli/report/ResultText.h"

namespace psd30 {
namespace {

// Parts the two channel count refusals in HeaderWords: a count above this is told as too many, any
// other as too few.
constexpr std::int64_t kLargestSignedCount = 32767;

// The divisor is shifted as a 64-bit value and the division is done in double, so fractions
// survive: 1610612736 bytes read "1.50 GiB".
std::string Gibibytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GiB",
                  static_cast<double>(bytes) / static_cast<double>(std::int64_t{1} << 30));
    return text;
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

// Unknown traits count as not the 3.0 rules, so NotADocument and DocumentKind then use their
// general wording.
bool Photoshop30Rules(const std::optional<KroDocumentTraits>& traits) {
    return traits && traits->rules == kKroRules_Photoshop30;
}

// "not a Photoshop 3.0 file" or "not a Photoshop document", by the rules that refused.
std::string NotADocument(const std::optional<KroDocumentTraits>& traits) {
    return Photoshop30Rules(traits) ? "not a Photoshop 3.0 file" : "not a Photoshop document";
}

// "channel 0", "transparency channel", "user mask channel".
std::string ChannelName(std::int32_t id) {
    if (id == -1) return "transparency channel";
    if (id == -2) return "user mask channel";
    return "channel " + std::to_string(id);
}

// The part a diagnosis is at: "the image resources", "layer 3's channel 0".
std::string PartName(const KroDiagnosis& d) {
    // Only the sections that have a length wording look at this; for the others a length subject
    // reads like the section itself.
    const bool length = d.subject == kKroSubject_Length;
    const std::string layer = "layer " + std::to_string(d.layer) + "'s ";
    switch (d.section) {
    case kKroSection_Header: return "the file header";
    case kKroSection_ColorModeData: return length ? "the length of the colour mode data" : "the colour mode data";
    case kKroSection_ImageResources: return length ? "the length of the image resources" : "the image resources";
    case kKroSection_LayerAndMask:
        return length ? "the length of the layer and mask section" : "the layer and mask section";
    case kKroSection_LayerInfo:
        if (d.subject == kKroSubject_LayerCount) return "the layer count";
        return length ? "the length of the layer info" : "the layer info";
    case kKroSection_LayerRecord: return layer + "record";
    case kKroSection_GlobalBlocks: return "the global layer information";
    case kKroSection_LayerChannel: return layer + ChannelName(d.channel);
    case kKroSection_Composite:
        return d.subject == kKroSubject_RowLengths ? "the row lengths of the composite image" : "the composite image";
    default: return "the document";
    }
}

// With no needed end the middle part drops out: "truncated: layer 3's channel 0 (from byte 30),
// past the end of the file at 60".
std::string TruncationWords(const KroDiagnosis& d) {
    std::string words = "truncated: " + PartName(d) + " (from byte " + Number(d.offset) + ")";
    if (d.neededEnd != 0) words += " ends at byte " + Number(d.neededEnd);
    words += ", past the end of the file";
    // A stream holding no byte is told as empty: an end of 0 is one not measured.
    if (d.streamEnd != 0) words += " at " + Number(d.streamEnd);
    return words;
}

// Four bytes as text when they are printable ("ABCD"), else in hex.
std::string FourBytes(std::int64_t value) {
    // Keeps the low 32 bits, unsigned, so that the shifts below bring in no sign bits.
    const auto bits = static_cast<std::uint32_t>(value);
    std::string text = "\"";
    // Highest byte first, so 0x41424344 reads "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(bits >> shift & 0xFF);
        // Bytes from 0x80 up fail one of the two tests whether char is signed (they are negative)
        // or unsigned (they exceed 0x7E).
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", bits);
            // One unprintable byte drops the text gathered so far and shows the whole value:
            // 0x41420044 gives "0x41420044", without quotes.
            return hex;
        }
        text += c;
    }
    return text + "\"";
}

// "colour mode Lab", "colour mode 5".
std::string ModeWords(const std::optional<KroDocumentTraits>& traits) {
    const std::string name = traits ? traits->colorModeName : "";
    // A name that already starts with the words is kept as it is, so that "colour mode 5" does not
    // become "colour mode colour mode 5".
    if (name.rfind("colour mode", 0) == 0) return name;
    return "colour mode " + name;
}

// Chooses by subject, not cause. An empty string means the subject has no words here, and
// DiagnosisWords then goes on to its switch over causes; a new case must therefore not return an
// empty string unless it wants that.
std::string HeaderWords(const KroDiagnosis& d, const std::optional<KroDocumentTraits>& traits) {
    const std::string modeName = traits ? traits->colorModeName : "";
    switch (d.subject) {
    case kKroSubject_Empty: return NotADocument(traits) + " (an empty file)";
    case kKroSubject_Signature:
        // The stream ended within the signature, so the file's size tells more than the bytes
        // would: "(a file of 3 bytes)".
        if (d.cause == kKroCause_Truncated) return NotADocument(traits) + " (a file of " + Number(d.streamEnd) + " bytes)";
        return NotADocument(traits);
    case kKroSubject_Version:
        // Only the 3.0 rules get this wording; under other rules a refused version 2 is reported
        // by its number like any other.
        if (Photoshop30Rules(traits) && d.value == 2) {
            return "not a Photoshop 3.0 file (a large document format file, version 2)";
        }
        return NotADocument(traits) + " (version " + std::to_string(d.value) + ")";
    // Here value and limit hold the two sides of the image, not a value and its bound; the bounds
    // come from the traits, without which only the short sentence is possible.
    case kKroSubject_Size: {
        if (!traits) return "its size is not supported";
        const bool large = traits->version == 2;
        // largestSide is indexed by format: 0 for a PSD, 1 for version 2, a PSB.
        const std::int32_t largest = traits->largestSide[large ? 1 : 0];
        // The PSB hint is given only when it would help: the file is not one already, the module
        // reads version 2, and its bound there is larger.
        const bool widerInPsb = !large && traits->newestVersion >= 2 && traits->largestSide[1] > largest;
        return std::to_string(d.value) + " x " + std::to_string(d.limit) + " pixels is outside " +
               std::to_string(traits->smallestSide) + " to " + std::to_string(largest) + " on a side" +
               (widerInPsb ? " (a PSD; a PSB holds more)" : "");
    }
    case kKroSubject_ColorMode: return ModeWords(traits) + " is not supported";
    case kKroSubject_Depth: return "a depth of " + std::to_string(d.value) + " bits is not supported";
    case kKroSubject_DepthOfMode:
        // The depth leads for 32 bits, "32-bit Lab is not supported"; other depths follow the
        // mode, "colour mode Lab at 16 bits is not supported".
        if (d.value == 32) return "32-bit " + modeName + " is not supported";
        return ModeWords(traits) + " at " + std::to_string(d.value) + " bits is not supported";
    case kKroSubject_ChannelCount:
        // In the too few case limit is the count the mode needs: value 1 and limit 3 give "1
        // channel is too few for ... (it needs 3)". The upper bound has to be tested first, or a
        // huge count would be called too few.
        if (d.value > kLargestSignedCount) {
            return std::to_string(d.value) + " channels is more than a document can have (at most " +
                   std::to_string(kLargestSignedCount) + ")";
        }
        return std::to_string(d.value) + " channel" + (d.value == 1 ? "" : "s") + " is too few for " + modeName +
               " (it needs " + std::to_string(d.limit) + ")";
    default: return "";
    }
}

// An empty valueName marks a code the module has no name for, which then reads "channel of unknown
// compression 9 in layer 0 is not supported". The composite is told apart by section, since it
// belongs to no layer.
std::string CompressionWords(const KroDiagnosis& d) {
    const std::string code = std::to_string(d.value);
    const std::string name = d.valueName;
    if (d.section == kKroSection_Composite) {
        return (name.empty() ? "composite image of unknown compression " + code
                             : name + " composite image (compression " + code + ")") +
               " is not supported";
    }
    return (name.empty() ? "channel of unknown compression " + code : name + " channel (compression " + code + ")") +
           " in layer " + std::to_string(d.layer) + " is not supported";
}

// limit is the last size that fits, one below a whole number of GiB, hence the + 1 before the
// shift: 2147483647 becomes 2147483648, and >> 30 gives "2 GiB".
std::string ImageBytesWords(const KroDiagnosis& d) {
    const char* what = d.subject == kKroSubject_RowBytes ? "a row of the image needs " : "the image needs ";
    return what + Gibibytes(d.value) + "; one block of the host interface holds at most " +
           std::to_string((d.limit + 1) >> 30) + " GiB";
}

}  // namespace

// Nothing is returned whenever the diagnosis lacks the details a sentence would need, so callers
// must have words of their own to fall back on.
std::optional<std::string> DiagnosisWords(const KroDiagnosis& d, const std::optional<KroDocumentTraits>& traits) {
    if (d.cause == kKroCause_None) return std::nullopt;
    // Header faults are told by subject before the cause is looked at, because a cause such as
    // truncation says less than "an empty file". A Data subject, or one HeaderWords does not know,
    // falls through to the causes.
    if (d.section == kKroSection_Header && d.subject != kKroSubject_Data) {
        const std::string words = HeaderWords(d, traits);
        if (!words.empty()) return words;
    }
    switch (d.cause) {
    case kKroCause_Truncated:
    case kKroCause_SectionPastStream:
        // A truncation is worded when its end was measured, or when the place alone says enough:
        // the layer count, a layer's channel or the composite. Otherwise the caller's general
        // words are used.
        if (d.subject == kKroSubject_LayerCount || d.neededEnd != 0 || d.section == kKroSection_LayerChannel ||
            d.section == kKroSection_Composite) {
            return TruncationWords(d);
        }
        return std::nullopt;
    case kKroCause_UnknownCompression: return CompressionWords(d);
    case kKroCause_RowTooWide:
        // The sentence claims that the image needs more than a block holds, so the numbers must
        // bear it out before it is used.
        if ((d.subject == kKroSubject_ImageBytes || d.subject == kKroSubject_RowBytes) && d.value > d.limit) {
            return ImageBytesWords(d);
        }
        return std::nullopt;
    case kKroCause_NotADocument:
        if (d.subject == kKroSubject_BlendSignature) {
            return PartName(d) + ": invalid blend-mode signature " + FourBytes(d.value) + " at byte " +
                   Number(d.offset) + " (8BIM expected)";
        }
        if (d.subject == kKroSubject_LayerCount) {
            return "invalid layer count " + std::to_string(d.value) + " at byte " + Number(d.offset);
        }
        if (d.subject == kKroSubject_Length) {
            return PartName(d) + " (from byte " + Number(d.offset) + ") ends at byte " + Number(d.neededEnd) +
                   ", past any position a stream can have";
        }
        return std::nullopt;
    case kKroCause_Undeliverable:
        if (d.section == kKroSection_LayerRecord && d.subject == kKroSubject_ChannelCount) {
            return "layer " + std::to_string(d.layer) + " has " + std::to_string(d.value) + " colour channel" +
                   (d.value == 1 ? "" : "s") + ", too few for its colour mode";
        }
        return std::nullopt;
    case kKroCause_BadResourceBlock:
        return "the image resources (from byte " + Number(d.offset) + "): a resource block does not fit the section";
    case kKroCause_BadAdjustment:
        return "layer " + std::to_string(d.layer) + "'s adjustment settings (from byte " + Number(d.offset) +
               ") do not read as their kind";
    default: return std::nullopt;
    }
}

// The diagnosis comes first as the more exact source; the attach result speaks only when there is
// no diagnosis or it has no words.
std::string DocumentFailureWords(KroResult attach, const std::optional<KroDiagnosis>& diagnosis,
                                 const std::optional<KroDocumentTraits>& traits) {
    if (diagnosis) {
        if (const std::optional<std::string> words = DiagnosisWords(*diagnosis, traits)) return *words;
    }
    // Caught before ResultWords, which would call this "not a Photoshop 3.0 file" whichever rules
    // the module reads by.
    if (attach == kKroErr_BadFormat) return "damaged or unsupported document structure";
    return ResultWords(attach);
}

// The image id is not used: the diagnosis names its own layer and channel. The report is held by
// reference, so it must outlive this object.
std::string RefusalWords::ImageFailure(std::int32_t, KroResult result, const hostkit::ImportedImage& image) const {
    if (image.diagnosis) {
        if (const std::optional<std::string> words = DiagnosisWords(*image.diagnosis, report_.traits)) return *words;
    }
    return ImageFailureWords(result);
}

// The composite's warning comes first, then the layers' in report order. Offers without a check,
// and failed checks without words, add nothing, so an empty list does not prove that all pixel
// data was checked.
std::vector<std::string> PixelDataWarnings(const DocumentReport& report) {
    std::vector<std::string> warnings;
    const auto warn = [&](const ImageOffer& offer) {
        if (!offer.check || offer.check->result == kKroOk) return;
        if (const std::optional<std::string> words = DiagnosisWords(*offer.check, report.traits)) {
            warnings.push_back(*words);
        }
    };
    warn(report.composite);
    for (const LayerDescription& layer : report.layers) warn(layer.offer);
    return warnings;
}

// The order of the calls below is the order of the list. Each feature bit is tested on its own, so
// a document with both ZIP bits gets both entries.
std::vector<std::string> NeededFeatures(const KroDocumentTraits& traits) {
    std::vector<std::string> needs;
    const auto need = [&needs, &traits](std::uint32_t feature, std::string words) {
        if ((traits.features & feature) != 0) needs.push_back(std::move(words));
    };
    need(kKroFeature_LargeDocument, "PSB");
    need(kKroFeature_FloatSamples, "32-bit samples");
    need(kKroFeature_Lab, "Lab colour");
    need(kKroFeature_Multichannel, "multichannel");
    need(kKroFeature_TransparentIndex, "a transparent index");
    need(kKroFeature_LayersInLr16, "16-bit layers in Lr16");
    need(kKroFeature_LayersInLr32, "32-bit layers in Lr32");
    need(kKroFeature_LayersInLayr, "layers in Layr");
    need(kKroFeature_Zip, "ZIP-compressed channels");
    need(kKroFeature_ZipPredicted, "ZIP-compressed channels with prediction");
    need(kKroFeature_MergedTransparency, "merged transparency");
    return needs;
}

std::string RulesApplied(const std::optional<KroDocumentTraits>& moduleTraits, const std::string& modulePath) {
    // Only the file name is shown, without the module's directories.
    const std::string file = std::filesystem::path(modulePath).filename().string();
    // An empty rulesName is treated like missing traits and gives "the rules of" the file.
    if (moduleTraits && moduleTraits->rulesName[0] != 0) {
        return std::string("the ") + moduleTraits->rulesName + " rules of " + file;
    }
    return "the rules of " + file;
}

// The 3.0 rules decide before the header's version is looked at; without a header the answer under
// other rules is PSD.
std::string DocumentKind(const std::optional<KroDocumentTraits>& moduleTraits,
                         const std::optional<DocumentHeader>& header) {
    if (Photoshop30Rules(moduleTraits)) return "Photoshop 3.0";
    if (header && header->version == 2) return "large document (PSB)";
    return "Photoshop document (PSD)";
}

}  // namespace psd30
