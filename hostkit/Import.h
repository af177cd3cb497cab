// The whole import of one document through a loaded module, as an authoring
// host runs it: make a reader, attach the document, list the layers, read the
// guides, probe the file, and transfer the composite and chosen layers. The
// result is a plain record; every object obtained is released before return.
// An ImportSession does the same in steps: it attaches once and lists the
// layers once, then transfers the images one at a time as asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/KroAgentInterfaces.h"
#include "host/KroCompositeRendering.h"
#include "host/KroReaderDiagnostics.h"
#include "host/KroRecords.h"
#include "hostkit/KroPtr.h"
#include "hostkit/PropertyEntry.h"
#include "hostkit/RecordingReceptor.h"
#include "hostkit/UndrawnNames.h"

namespace hostkit {

class Environment;

struct ImportOptions {
    bool probe = true;       // ProbeFile on the path (files only)
    bool composite = true;   // transfer the composite image
    bool allLayers = true;   // transfer every layer; otherwise those in `layers`
    std::vector<std::int32_t> layers;
    ChoicePolicy policy = ChoicePolicy::Auto;
    std::int32_t givenType = 0;  // for ChoicePolicy::Given
    bool everyCandidate = false;  // transfer each image once more for every other candidate type
    bool storeRows = true;        // keep the delivered rows in the result
    // Called on each transfer's receptor before the transfer (faults, sinks, ...).
    std::function<void(RecordingReceptor&, std::int32_t imageId)> prepareReceptor;
    // Ask the reader's diagnostics (where the module has them) why the attach
    // or a transfer failed, and the document's traits.
    bool diagnose = false;
    // With diagnose: also survey what the file uses beyond Photoshop 3.0 and
    // check every image's data (its compression codes and whether it ends
    // within the file) without decoding it.
    bool checkImages = false;
    // With diagnose: also read the attached document's colour profile.
    bool colorProfile = false;
    // The composite rendered from the layers on request, through the reader's
    // rendering interface (IKroCompositeRendering), whatever the file stores;
    // a module without it fails the composite with no-interface.
    bool render = false;
    // With render: per layer index, nonzero leaves that layer out.
    std::vector<std::uint8_t> hiddenLayers;
};

struct ImportedLayer {
    KroResult result = kKroOk;
    std::vector<PropertyEntry> entries;
};

struct ImportedImage {
    std::int32_t id = -1;  // -1: the composite; otherwise the layer index
    KroResult selectResult = kKroOk;
    KroResult result = kKroOk;  // of TransferPixels
    std::int32_t typeCount = 0;
    std::vector<std::int32_t> candidates;
    std::optional<std::int32_t> chosenType;
    std::optional<KroPixelFormat> beginFormat;  // as Begin received it
    std::optional<KroPixelFormat> format;       // as SetFormat received it
    std::int32_t rowCount = 0;
    std::int32_t endCalls = 0;
    std::int64_t anomalies = 0;
    std::string firstAnomaly;
    std::string callTrace;
    std::vector<std::uint8_t> rows;  // height × rowBytes bytes (with storeRows)
    std::optional<KroDiagnosis> diagnosis;  // with diagnose: why the selection or transfer failed
    // With diagnose or render, from a module with the rendering interface:
    // whether the composite delivered was rendered, and what the renderer left out.
    std::optional<KroRenderReport> renderReport;
    // With renderReport, of a rendered composite: what the renderer left out, by name.
    UndrawnNames undrawnNames;
};

// What the reader's diagnostics said (with diagnose, for a module that has them).
struct ImportDiagnostics {
    KroDocumentTraits traits{};
    std::optional<KroDiagnosis> attach;  // why the attach failed
    // With checkImages, of an attached document: the composite's data check, then each layer's.
    std::vector<KroDiagnosis> imageChecks;
    // With colorProfile: the document's ICC profile (empty: none).
    std::vector<std::uint8_t> colorProfile;
};

struct ImportResult {
    KroResult createResult = kKroOk;  // DllGetInterface for IKroReader
    std::optional<KroResult> probeResult;
    KroResult attachResult = kKroOk;  // SetDataObject
    std::int32_t layerCount = 0;
    std::vector<ImportedLayer> layers;
    KroResult guideResult = kKroOk;
    std::vector<PropertyEntry> guideOptions;
    std::vector<ImportedImage> images;
    std::optional<ImportDiagnostics> diagnostics;
};

ImportResult ImportFile(Environment& environment, const std::string& path, const ImportOptions& options = {});

class Importer;

// One document attached to one reader for as long as the session lives: the
// attach, the layer list, the guides and the probe once, at the opening (by
// the opening's options), then any image transferred as asked.
class ImportSession {
public:
    static std::unique_ptr<ImportSession> OpenFile(Environment& environment, const std::string& path,
                                                   const ImportOptions& options = {});
    // The bytes are referenced, not copied: they outlive the session.
    static std::unique_ptr<ImportSession> OpenBytes(Environment& environment, std::span<const std::uint8_t> bytes,
                                                    const ImportOptions& options = {});
    ~ImportSession();
    ImportSession(const ImportSession&) = delete;
    ImportSession& operator=(const ImportSession&) = delete;

    // What the opening found (no images): the reader's and the attach's
    // results, the layers, the guides, the diagnostics.
    const ImportResult& Opened() const;
    // Selects image id (-1 the composite, else a listed layer) and transfers
    // it under options' choice, receptor preparation, rows and diagnosis (and
    // once more for each other candidate when asked). Nothing when the opening failed.
    std::vector<ImportedImage> Transfer(std::int32_t id, const ImportOptions& options);

private:
    ImportSession(Environment& environment, KroPtr<IKroDataObject> data, const ImportOptions& options,
                  const char* probePath);

    KroPtr<IKroDataObject> data_;
    ImportOptions options_;  // the opening's
    std::unique_ptr<Importer> importer_;
};
ImportResult ImportBytes(Environment& environment, std::span<const std::uint8_t> bytes,
                         const ImportOptions& options = {});

}  // namespace hostkit
