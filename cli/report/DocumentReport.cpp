/*
 * Builds the report on one document from an import, plus a second, rendering import when a survey
 * meets a placeholder composite. InspectDocument runs the first import, copies its results and
 * decodes the property list of each layer, then hands image results to the layers by id and data
 * checks by position. That order matters, because offers go to layers already described, and an
 * offer is assigned whole before its check is added. What the module did not report stays an empty
 * optional or a default, which leaves the fallback to the caller.
 */
#include "cli/report/DocumentReport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <cstdlib>

#include "cli/report/PropertyText.h"
#include "cli/report/RefusalWords.h"
#include "cli/report/ResultText.h"
#include "hostkit/Environment.h"
#include "hostkit/Import.h"

namespace psd30 {
namespace {

constexpr const char* kNumGuidesKey = "kKroOptionsKey_numGuides";
constexpr const char* kGuideInfoPrefix = "kKroOptionsKey_guideInfo";

// Leaves the field alone when the key is missing, but a found entry overwrites it with whatever
// the view returns, an empty optional included.
template <class T>
void Take(const std::vector<hostkit::PropertyEntry>& entries, const char* key,
          std::optional<T> (hostkit::PropertyEntry::*view)() const, std::optional<T>& field) {
    if (const hostkit::PropertyEntry* entry = hostkit::FindEntry(entries, key)) field = (entry->*view)();
}

// The first entry whose key ends in suffix, ignoring case: the group and
// Unicode name properties are matched by their last word whatever prefix a module uses.
const hostkit::PropertyEntry* FindEntryEndingWith(const std::vector<hostkit::PropertyEntry>& entries,
                                                  std::string_view suffix) {
    for (const hostkit::PropertyEntry& entry : entries) {
        // Must come before the subtraction below, which is unsigned: a name shorter than the
        // suffix would wrap round and make substr throw.
        if (entry.name.size() < suffix.size()) continue;
        const std::string_view tail = std::string_view(entry.name).substr(entry.name.size() - suffix.size());
        // Only the entry's characters are lowered, so callers have to pass the suffix in lower
        // case.
        if (std::equal(tail.begin(), tail.end(), suffix.begin(), suffix.end(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
            return &entry;
        }
    }
    return nullptr;
}

void DescribeGroup(const std::vector<hostkit::PropertyEntry>& entries, LayerDescription& d) {
    const hostkit::PropertyEntry* name = FindEntryEndingWith(entries, "unicodename");
    // A name of another type is passed over, and DisplayName then falls back to the legacy name.
    if (name && name->type == kKroValue_String) d.unicodeName = PropertyStringToUtf8(*name);
    if (const hostkit::PropertyEntry* kind = FindEntryEndingWith(entries, "groupkind")) d.groupKind = *kind;
    if (const hostkit::PropertyEntry* parent = FindEntryEndingWith(entries, "parentlayer")) d.parentLayer = parent->AsInt32();
}

LayerDescription DescribeLayer(std::int32_t index, const hostkit::ImportedLayer& layer) {
    using hostkit::PropertyEntry;
    LayerDescription d;
    d.index = index;
    d.result = layer.result;
    d.entries = layer.entries;
    const auto& e = layer.entries;
    if (const PropertyEntry* name = hostkit::FindEntry(e, "kKroSelectorKey_layerName")) {
        d.nameBytes = name->bytes;
        d.name = LegacyStringToUtf8(d.nameBytes);
    }
    Take(e, "kKroSelectorKey_layerBounds", &PropertyEntry::AsRect, d.bounds);
    Take(e, "kKroSelectorKey_numChannels", &PropertyEntry::AsInt32, d.channels);
    Take(e, "kKroSelectorKey_blendMode", &PropertyEntry::AsInt32, d.blendMode);
    Take(e, "kKroSelectorKey_opacity", &PropertyEntry::AsInt32, d.opacity);
    Take(e, "kKroSelectorKey_isClippingBase", &PropertyEntry::AsBool, d.clipping);
    Take(e, "kKroSelectorKey_transparencyProtected", &PropertyEntry::AsBool, d.transparencyProtected);
    Take(e, "kKroSelectorKey_visible", &PropertyEntry::AsBool, d.visible);
    // Take needs an optional, while the description holds a plain bool; a missing property counts
    // as no mask.
    std::optional<bool> hasMask;
    Take(e, "kKroSelectorKey_hasMask", &PropertyEntry::AsBool, hasMask);
    d.hasMask = hasMask.value_or(false);
    Take(e, "kKroSelectorKey_maskBounds", &PropertyEntry::AsRect, d.maskBounds);
    Take(e, "kKroSelectorKey_maskDefaultColor", &PropertyEntry::AsInt32, d.maskDefaultColor);
    Take(e, "kKroSelectorKey_maskPositionRelative", &PropertyEntry::AsBool, d.maskRelative);
    Take(e, "kKroSelectorKey_maskEnable", &PropertyEntry::AsBool, d.maskEnabled);
    Take(e, "kKroSelectorKey_maskInverted", &PropertyEntry::AsBool, d.maskInverted);
    Take(e, "kKroSelectorKey_numBlendRanges", &PropertyEntry::AsInt32, d.blendRangeCount);
    DescribeGroup(e, d);
    return d;
}

// "%f %ld": the position in pixels, a blank, the direction.
std::optional<GuideDescription> ParseGuide(const hostkit::PropertyEntry& entry) {
    const std::optional<std::string> text = entry.AsString();
    if (!text) return std::nullopt;
    GuideDescription guide;
    guide.text = *text;
    char* end = nullptr;
    // For "120.5 1", strtod reads 120.5 and leaves end at the blank, which strtol skips before it
    // reads 1. An end pointer that has not moved means there was no number.
    guide.position = std::strtod(text->c_str(), &end);
    if (end == text->c_str()) return std::nullopt;
    char* directionEnd = nullptr;
    guide.direction = std::strtol(end, &directionEnd, 10);
    // Without this test a missing direction would pass for 0, which is a valid direction.
    if (directionEnd == end) return std::nullopt;
    return guide;
}

// A missing or unreadable count gives no guides. Entries that are absent or do not parse are
// skipped, so a position in the result need not be the guide's number: with a count of 3 and a bad
// entry 1, the result holds guides 0 and 2.
std::vector<GuideDescription> DescribeGuides(const std::vector<hostkit::PropertyEntry>& options) {
    std::vector<GuideDescription> guides;
    const hostkit::PropertyEntry* count = hostkit::FindEntry(options, kNumGuidesKey);
    const std::int32_t n = count ? count->AsInt32().value_or(0) : 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const hostkit::PropertyEntry* info = hostkit::FindEntry(options, kGuideInfoPrefix + std::to_string(i));
        if (!info) continue;
        if (std::optional<GuideDescription> guide = ParseGuide(*info)) guides.push_back(*guide);
    }
    return guides;
}

// The check is left empty here, so assigning this offer to a layer or the composite clears any
// check set earlier.
ImageOffer OfferOf(const hostkit::ImportedImage& image) {
    ImageOffer offer;
    offer.result = image.selectResult != kKroOk ? image.selectResult : image.result;
    offer.candidates = image.candidates;
    offer.format = image.beginFormat;
    return offer;
}

// The composite rendered once, its rows dropped, for what the renderer leaves out.
std::optional<RenderingReport> RenderingOf(hostkit::Environment& environment, const DocumentSource& source) {
    // Unlike InspectDocument, this sets no receptor to stop at Begin, so the transfer is not cut
    // short there.
    hostkit::ImportOptions options;
    options.probe = false;
    options.allLayers = false;
    options.storeRows = false;
    options.render = true;
    const hostkit::ImportResult rendered = ImportSource(environment, source, options);
    if (rendered.images.empty()) return std::nullopt;
    return RenderingOfImage(rendered.images.front());
}

}  // namespace

std::optional<RenderingReport> RenderingOfImage(const hostkit::ImportedImage& image) {
    if (!image.renderReport) return std::nullopt;
    return RenderingReport{*image.renderReport, image.undrawnNames};
}

// The tests follow the order of the steps, and the first failure is the reason. An unopenable file
// has to come first: InspectDocument returns before the module is asked, so the two results still
// hold their kKroOk defaults.
std::string DocumentReport::FailureReason() const {
    if (unopenable) return *unopenable;
    if (createResult != kKroOk) return "the module made no reader: " + ResultWords(createResult);
    return DocumentFailureWords(attachResult, attachDiagnosis, traits);
}

// Without a header the mode, depth and channels keep the defaults of DocumentColour. The profile
// is shared with the report, not copied, and may be null.
DocumentColour ColourOf(const DocumentReport& report) {
    DocumentColour colour;
    if (report.header) {
        colour.colorMode = report.header->colorMode;
        colour.depth = report.header->depth;
        colour.channels = report.header->channels;
    }
    colour.profile = report.colorProfile;
    return colour;
}

std::optional<DocumentHeader> HeaderOf(const std::optional<KroDocumentTraits>& traits) {
    // Traits can be there without a header having been read, and their header fields are then not
    // to be used.
    if (!traits || traits->headerRead == 0) return std::nullopt;
    DocumentHeader header;
    header.version = traits->version;
    header.channels = traits->channels;
    header.height = traits->height;
    header.width = traits->width;
    header.depth = traits->depth;
    header.colorMode = traits->colorMode;
    header.colorModeName = traits->colorModeName;
    return header;
}

DocumentReport InspectDocument(hostkit::Environment& environment, const DocumentSource& source, bool offers,
                               bool survey) {
    DocumentReport report;
    report.path = source.display;
    // A source in memory has no path to try. For a file that cannot be opened, the rest of the
    // report stays at its defaults.
    if (!source.FromMemory()) report.unopenable = UnopenableReason(source.path);
    if (report.unopenable) return report;

    hostkit::ImportOptions options;
    options.diagnose = true;
    options.checkImages = survey;
    options.colorProfile = true;
    options.composite = offers;
    options.allLayers = offers;
    options.storeRows = false;
    options.prepareReceptor = [](hostkit::RecordingReceptor& receptor, std::int32_t) {
        receptor.StopAt(hostkit::ReceptorStep::Begin);
    };
    hostkit::ImportResult imported = ImportSource(environment, source, options);

    report.probe = imported.probeResult;
    report.createResult = imported.createResult;
    report.attachResult = imported.attachResult;
    if (imported.diagnostics) {
        report.traits = imported.diagnostics->traits;
        report.attachDiagnosis = imported.diagnostics->attach;
        report.header = HeaderOf(report.traits);
        if (!imported.diagnostics->colorProfile.empty()) {
            // The bytes are moved out, so the imported profile must not be read after this. An
            // empty profile leaves the pointer null, which stands for none.
            report.colorProfile =
                std::make_shared<const std::vector<std::uint8_t>>(std::move(imported.diagnostics->colorProfile));
        }
    }
    report.guideResult = imported.guideResult;
    report.guideOptions = imported.guideOptions;
    report.guides = DescribeGuides(imported.guideOptions);
    // The position in the list becomes the layer's index, and the loop over the images below
    // relies on it to find the layer.
    for (std::size_t i = 0; i < imported.layers.size(); ++i) {
        report.layers.push_back(DescribeLayer(static_cast<std::int32_t>(i), imported.layers[i]));
    }
    if (!imported.layers.empty()) {
        if (const hostkit::PropertyEntry* bounds =
                hostkit::FindEntry(imported.layers.front().entries, "kKroSelectorKey_docBounds")) {
            report.docBounds = bounds->AsRect();
        }
    }
    for (const hostkit::ImportedImage& image : imported.images) {
        // A negative id means the composite, and any other is a layer index. The sign is tested
        // first because the cast would turn -1 into a huge number. An id past the last layer is
        // dropped.
        if (image.id < 0) {
            report.composite = OfferOf(image);
        } else if (static_cast<std::size_t>(image.id) < report.layers.size()) {
            report.layers[static_cast<std::size_t>(image.id)].offer = OfferOf(image);
        }
    }
    const bool placeholder =
        report.traits && (report.traits->features & kKroFeature_PlaceholderComposite) != 0 && !report.layers.empty();
    // This imports the document a second time, so it is kept to surveys of documents that have
    // layers to render from.
    if (survey && placeholder) report.rendering = RenderingOf(environment, source);
    if (imported.diagnostics && !imported.diagnostics->imageChecks.empty()) {
        const std::vector<KroDiagnosis>& checks = imported.diagnostics->imageChecks;
        report.composite.check = checks.front();
        // The first check is the composite's, so layer i has check i + 1. With 4 checks and 5
        // layers, layers 0 to 2 get one and the last two stay empty. This has to follow the loop
        // over the images, which replaces whole offers.
        for (std::size_t i = 0; i + 1 < checks.size() && i < report.layers.size(); ++i) {
            report.layers[i].offer.check = checks[i + 1];
        }
    }
    return report;
}

// Reads the key from its highest byte down and keeps blanks: 0x6D756C20 gives "mul " with the
// blank at its end, which comparisons must include.
std::string BlendModeText(std::int32_t key) {
    const auto value = static_cast<std::uint32_t>(key);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((value >> shift) & 0xFF);
        // Bytes from 0x80 up fail one test or the other, whether char is signed or not. A single
        // such byte turns the whole key into hex.
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", value);
            return hex;
        }
        text += c;
    }
    return text;
}

std::string PrintableName(const std::string& utf8) {
    std::string text;
    for (const char c : utf8) {
        // As a signed char, the bytes of a multi-byte UTF-8 character would be negative and be
        // escaped; unsigned, they pass through unchanged. A tab becomes \x09.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace psd30
