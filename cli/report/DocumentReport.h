// What the module tells about one document: probe and attach results, layer
// property lists decoded into fields, guides, and the candidate pixel types
// of every image (asked through a receptor that stops right after Begin, so
// no pixels are decoded); and from its diagnostics, why it refused the
// document, the header as it read it, and what each image's data check found.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/DocumentSource.h"
#include "cli/export/DocumentColour.h"
#include "host/KroCompositeRendering.h"
#include "host/KroReaderDiagnostics.h"
#include "host/KroRecords.h"
#include "host/KroValueTypes.h"
#include "hostkit/PropertyEntry.h"
#include "hostkit/UndrawnNames.h"

namespace hostkit {
class Environment;
struct ImportedImage;
}

namespace psd30 {

// What the module said of a composite it rendered from the layers: the
// report (rendered 0: the composite delivered was not rendered) and the names
// of what the renderer could not draw.
struct RenderingReport {
    KroRenderReport report{};
    hostkit::UndrawnNames undrawn;
};

struct ImageOffer {
    KroResult result = kKroOk;  // of the selection, else of the transfer
    std::vector<std::int32_t> candidates;
    std::optional<KroPixelFormat> format;  // as Begin received it
    std::optional<KroDiagnosis> check;     // the module's check of the image's data
};

// The header fields as the module read them.
struct DocumentHeader {
    std::int32_t version = 1;
    std::int32_t channels = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t depth = 0;
    std::int32_t colorMode = 0;
    std::string colorModeName;  // the module's
};

struct LayerDescription {
    std::int32_t index = 0;
    KroResult result = kKroOk;  // GetLayerProperties
    std::vector<hostkit::PropertyEntry> entries;

    std::vector<std::uint8_t> nameBytes;  // as the module gave them (a legacy encoding)
    std::string name;                     // decoded to UTF-8
    std::optional<KroRect> bounds;
    std::optional<std::int32_t> channels;
    std::optional<std::int32_t> blendMode;
    std::optional<std::int32_t> opacity;
    std::optional<bool> clipping;
    std::optional<bool> transparencyProtected;
    std::optional<bool> visible;
    bool hasMask = false;
    std::optional<KroRect> maskBounds;
    std::optional<std::int32_t> maskDefaultColor;
    std::optional<bool> maskRelative;
    std::optional<bool> maskEnabled;
    std::optional<bool> maskInverted;
    std::optional<std::int32_t> blendRangeCount;
    // Offered by modules for later documents: the name in Unicode, and the layer's group.
    std::optional<std::string> unicodeName;
    std::optional<hostkit::PropertyEntry> groupKind;
    std::optional<std::int32_t> parentLayer;
    ImageOffer offer;

    // The Unicode name where there is one, else the decoded Pascal name.
    const std::string& DisplayName() const { return unicodeName ? *unicodeName : name; }
};

struct GuideDescription {
    double position = 0;       // pixels
    long direction = 0;        // 0 vertical, 1 horizontal
    std::string text;          // the value as the module wrote it
};

// The rendering report of a transferred image, from a module that has the rendering interface.
std::optional<RenderingReport> RenderingOfImage(const hostkit::ImportedImage& image);

struct DocumentReport {
    std::string path;
    std::optional<std::string> unopenable;  // set when the file could not be opened at all
    std::optional<DocumentHeader> header;
    std::optional<KroResult> probe;
    KroResult createResult = kKroOk;
    KroResult attachResult = kKroOk;
    // From a module with diagnostics: the rules it read by and what the file uses,
    // and why the attach failed.
    std::optional<KroDocumentTraits> traits;
    std::optional<KroDiagnosis> attachDiagnosis;
    // The document's ICC profile as the module read it (null: none), shared by the images written.
    std::shared_ptr<const std::vector<std::uint8_t>> colorProfile;
    std::optional<KroRect> docBounds;  // from the first layer list
    ImageOffer composite;
    // With survey, of a document whose stored composite is only a placeholder:
    // what rendering it from the layers left out (from a module that renders).
    std::optional<RenderingReport> rendering;
    std::vector<LayerDescription> layers;
    KroResult guideResult = kKroOk;
    std::vector<hostkit::PropertyEntry> guideOptions;
    std::vector<GuideDescription> guides;

    bool Attached() const { return !unopenable && createResult == kKroOk && attachResult == kKroOk; }
    // Why the document could not be read, in words (meaningful when not Attached()).
    std::string FailureReason() const;
};

// offers: also ask every image's candidate types; survey: also have the
// module read the whole file for what it uses and check every image's data.
DocumentReport InspectDocument(hostkit::Environment& environment, const DocumentSource& source, bool offers,
                               bool survey);

// The header in the module's traits, when it read one.
std::optional<DocumentHeader> HeaderOf(const std::optional<KroDocumentTraits>& traits);

// The document's colour mode, depth and profile, for the images exported.
DocumentColour ColourOf(const DocumentReport& report);

// "norm" for the blend-mode key 0x6E6F726D; hex when not four printable characters.
std::string BlendModeText(std::int32_t key);

// Layer names for display: control characters shown as \xNN.
std::string PrintableName(const std::string& utf8);

}  // namespace psd30
