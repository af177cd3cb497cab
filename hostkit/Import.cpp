/*
 * Drives a module's reader through the import of one document and gathers its answers into plain
 * records. Opening makes the reader, attaches the data, lists the layers and reads the guides.
 * Transfers need that attached reader and the property lists kept from the listing, because a
 * layer is selected by handing its list back. ImportFile and ImportBytes do everything in one
 * call, while an ImportSession keeps its Importer so that images can be asked for one at a time. A
 * failed attach stops the transfers, but not the guide reading or the probe.
 */
#include "hostkit/Import.h"

#include <algorithm>
#include <utility>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"
#include "hostkit/PropertyList.h"
#include "hostkit/ReaderDiagnostics.h"

namespace hostkit {
namespace {

// One below the first layer index, so a loop from here up to the layer count takes the composite
// first and then the layers.
constexpr std::int32_t kCompositeId = -1;

}  // namespace

class Importer {
public:
    // The options are held by pointer, not copied, so that TransferOne can switch them; they must
    // outlive the calls that read them.
    Importer(Environment& environment, const ImportOptions& options) : environment_(environment), options_(&options) {}
    ~Importer() {
        // Members are destroyed in reverse order of declaration, which would drop reader_ before
        // rendering_ and diagnostics_. Clearing them here by hand lets go of what came from the
        // reader first.
        layerLists_.clear();
        diagnostics_.reset();
        rendering_.Reset();
        reader_.Reset();
    }
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    ImportResult Run(IKroDataObject* data, const char* probePath) {
        // The result is moved out of the member, so Run is good for one call per Importer. A
        // failed opening still returns what was recorded up to that point.
        if (Open(data, probePath)) TransferImages();
        return std::move(result_);
    }

    // Everything but the transfers: the reader made, the document attached,
    // its layers listed (each list kept as the layer's selector), the guides
    // read, the file probed. False when no transfer can follow.
    bool Open(IKroDataObject* data, const char* probePath) {
        // When this fails, attachResult keeps its default kKroOk, so createResult has to be looked
        // at first.
        if (!CreateReader()) return false;
        result_.attachResult = reader_->SetDataObject(data);
        // Asked straight after the attach, before another reader call can fail and change what the
        // last failure is.
        if (options_->diagnose) DiagnoseAttach();
        if (result_.attachResult == kKroOk) ListLayers();
        // Comes after ListLayers because it needs layerCount. Without the diagnose option
        // diagnostics_ is empty and checkImages has no effect.
        if (result_.attachResult == kKroOk && diagnostics_ && options_->checkImages) CheckImages();
        ReadGuides();
        if (probePath) result_.probeResult = reader_->ProbeFile(probePath, 0);
        return result_.attachResult == kKroOk;
    }

    const ImportResult& Opened() const { return result_; }

    // One image (and, when asked, its other candidates) under options.
    std::vector<ImportedImage> TransferOne(std::int32_t id, const ImportOptions& options) {
        // options_ points at the caller's object from here on, so a later entry must set it again
        // before anything reads it.
        options_ = &options;
        std::vector<ImportedImage> images;
        if (!reader_ || result_.attachResult != kKroOk) return images;
        // The transfer helpers append to result_.images. This swap sets the present list aside and
        // leaves an empty one to collect into; the second swap takes out the new images and puts
        // the old list back.
        std::swap(images, result_.images);
        // Every negative id means the composite, not only -1, and a null list is what selects it.
        if (id < 0) {
            TransferAll(kCompositeId, reader_->SelectLayer(nullptr));
        } else {
            TransferLayer(id);
        }
        std::swap(images, result_.images);
        return images;
    }

private:
    bool CreateReader() {
        Module* module = environment_.module();
        ClassObject* classObject = environment_.classObject();
        if (!module || !classObject) {
            // Without a module there is no class to ask for; with one, the missing class object is
            // explained by the module's own refusal.
            result_.createResult = module ? environment_.ClassFormResult() : kKroErr_NoClass;
            return false;
        }
        result_.createResult = module->CreateInterface(classObject, IID_IKroReader, reader_.OutVoid());
        if (result_.createResult != kKroOk) reader_.Detach();  // never release what a failed call left
        // A call that reports success but leaves a null pointer also counts as no reader, although
        // createResult then stays kKroOk.
        return result_.createResult == kKroOk && reader_;
    }

    void DiagnoseAttach() {
        diagnostics_ = ReaderDiagnostics::Of(reader_.Get());
        if (!diagnostics_) return;
        // Created only once diagnostics_ is known to be there, which is what lets CheckImages
        // dereference result_.diagnostics unchecked.
        ImportDiagnostics& found = result_.diagnostics.emplace();
        if (result_.attachResult != kKroOk) found.attach = diagnostics_->LastFailure();
        found.traits = diagnostics_->Traits(options_->checkImages);
        if (result_.attachResult == kKroOk && options_->colorProfile) found.colorProfile = diagnostics_->ColorProfile();
    }

    void CheckImages() {
        std::vector<KroDiagnosis>& checks = result_.diagnostics->imageChecks;
        // With two layers the ids are -1, 0 and 1, so the check of image id is at imageChecks[id +
        // 1].
        for (std::int32_t id = kCompositeId; id < result_.layerCount; ++id) checks.push_back(diagnostics_->CheckImage(id));
    }

    void ListLayers() {
        std::int32_t count = 0;
        // A failed or negative count becomes no layers. LayersToTransfer relies on this, since a
        // negative count cast to size_t would ask for a huge vector.
        if (reader_->CountLayers(&count) != kKroOk || count < 0) count = 0;
        result_.layerCount = count;
        for (std::int32_t index = 0; index < count; ++index) {
            KroPtr<IKroPropertyList> list;
            ImportedLayer layer;
            layer.result = reader_->GetLayerProperties(index, 0, list.Out());
            if (layer.result != kKroOk) list.Detach();
            layer.entries = EntriesOf(list.Get());
            result_.layers.push_back(std::move(layer));
            // Pushed for a failed layer too, as a null list, so that an index means the same layer
            // here and in result_.layers.
            layerLists_.push_back(std::move(list));
        }
    }

    void ReadGuides() {
        KroPtr<IKroPropertyList> list;
        result_.guideResult = reader_->GetGuideOptions(list.Out());
        if (result_.guideResult != kKroOk) list.Detach();
        result_.guideOptions = EntriesOf(list.Get());
    }

    std::vector<std::int32_t> LayersToTransfer() const {
        // The caller's list is used as given, with its order and repeats; indexes outside the
        // document are answered in TransferLayer.
        if (!options_->allLayers) return options_->layers;
        std::vector<std::int32_t> all(static_cast<std::size_t>(result_.layerCount));
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
        return all;
    }

    void TransferImages() {
        if (options_->composite) {
            const KroResult selected = reader_->SelectLayer(nullptr);
            TransferAll(kCompositeId, selected);
        }
        for (const std::int32_t index : LayersToTransfer()) TransferLayer(index);
    }

    void TransferLayer(std::int32_t index) {
        // The sign is tested before the cast, which would turn -1 into a very large index. A layer
        // whose listing failed has a null list and counts as not listed.
        const bool listed = index >= 0 && static_cast<std::size_t>(index) < layerLists_.size() &&
                            layerLists_[static_cast<std::size_t>(index)];
        const KroResult selected = listed ? reader_->SelectLayer(layerLists_[static_cast<std::size_t>(index)].Get())
                                          : kKroErr_BadArgument;
        // The reader is not called for such a layer, but an image record with the error is still
        // added, so the request shows in the result.
        if (!listed) {
            ImportedImage image;
            image.id = index;
            image.selectResult = selected;
            image.result = selected;
            result_.images.push_back(std::move(image));
            return;
        }
        TransferAll(index, selected);
    }

    // The transfer under the options' policy and, when asked, one per other candidate.
    void TransferAll(std::int32_t id, KroResult selected) {
        ImportedImage first = Transfer(id, selected, options_->policy, options_->givenType);
        // Copied before first is moved into the result. If the reader never called Begin there are
        // no candidates and so no further transfers.
        const std::vector<std::int32_t> candidates = first.candidates;
        const std::optional<std::int32_t> chosen = first.chosenType;
        result_.images.push_back(std::move(first));
        if (!options_->everyCandidate) return;
        std::vector<std::int32_t> done;
        if (chosen) done.push_back(*chosen);
        // With candidates 4, 9, 4 and 9 chosen, done starts as 9: the first 4 is transferred, then
        // 9 and the second 4 are skipped, giving two images in all. The selection made by the
        // caller serves all of them.
        for (const std::int32_t candidate : candidates) {
            if (std::find(done.begin(), done.end(), candidate) != done.end()) continue;
            done.push_back(candidate);
            result_.images.push_back(Transfer(id, selected, ChoicePolicy::Given, candidate));
        }
    }

    ImportedImage Transfer(std::int32_t id, KroResult selected, ChoicePolicy policy, std::int32_t givenType) {
        // A new receptor for each transfer keeps its counts, trace and surplus references from
        // mixing with another image's.
        RecordingReceptor receptor;
        receptor.Choose(policy, givenType);
        receptor.SetStoreRows(options_->storeRows);
        receptor.SetRunsOfRows(true);  // only the call trace is kept of the calls
        // Runs after the settings above, so the hook can override them.
        if (options_->prepareReceptor) options_->prepareReceptor(receptor, id);

        ImportedImage image;
        image.id = id;
        image.selectResult = selected;
        const bool rendered = id == kCompositeId && options_->render;
        // A failed selection does not stop the transfer; both results are recorded side by side.
        image.result = rendered ? TransferRendered(receptor) : reader_->TransferPixels(&receptor, IID_IKroPixelReceptor);
        // Comes before the rendering calls below, so that the last failure is read right after the
        // transfer it belongs to.
        if (diagnostics_) Diagnose(image);
        if ((options_->diagnose || options_->render) && Rendering()) {
            // Zeroed first, so a report call that fails without writing leaves rendered at 0 and
            // the names are not asked for.
            KroRenderReport report{};
            if (Rendering()->GetRenderReport(&report) == kKroOk) image.renderReport = report;
            KroRenderNames names{};
            if (report.rendered != 0 && Rendering()->GetUndrawnNames(&names) == kKroOk) {
                image.undrawnNames = ReadUndrawnNames(names);
            }
        }
        if (const std::optional<BeginRecord>& begin = receptor.BeginCall()) {
            image.typeCount = begin->typeCount;
            image.candidates = begin->candidates;
            image.beginFormat = begin->format;
        }
        image.chosenType = receptor.ChosenType();
        image.format = receptor.Format();
        image.rowCount = receptor.RowsReceived();
        image.endCalls = receptor.EndCalls();
        image.anomalies = receptor.Anomalies();
        image.firstAnomaly = receptor.FirstAnomaly();
        // Checked once the transfer is over. An unreturned reference counts as one more anomaly,
        // but its text is used only when no earlier anomaly has claimed firstAnomaly.
        if (receptor.SurplusReferences() != 0) {
            ++image.anomalies;
            if (image.firstAnomaly.empty()) image.firstAnomaly = "receptor references not given back";
        }
        image.callTrace = receptor.CallTrace();
        if (options_->storeRows) image.rows = receptor.TakeImage();
        return image;
    }

    // The reader's rendering interface, asked for once; null for a module without it.
    IKroCompositeRendering* Rendering() {
        // The flag is separate from the pointer because null after asking means the module has no
        // such interface, and it should not be asked again.
        if (!renderingAsked_) {
            renderingAsked_ = true;
            if (reader_->QueryInterface(IID_IKroCompositeRendering, rendering_.OutVoid()) != kKroOk) {
                rendering_.Detach();  // never release what a failed call left
            }
        }
        return rendering_.Get();
    }

    KroResult TransferRendered(RecordingReceptor& receptor) {
        IKroCompositeRendering* rendering = Rendering();
        if (!rendering) return kKroErr_NoInterface;
        const std::vector<std::uint8_t>& hidden = options_->hiddenLayers;
        return rendering->TransferRendered(&receptor, IID_IKroPixelReceptor, hidden.empty() ? nullptr : hidden.data(),
                                           static_cast<std::int32_t>(hidden.size()), nullptr);
    }

    // The transfer's failure (or the selection's, which the transfer repeats).
    void Diagnose(ImportedImage& image) {
        // A stop by the receptor is not treated as a reader failure: the code stays in result and
        // no diagnosis is attached.
        const bool stopped = image.result == kKroErr_ReceptorStop;
        if (image.result != kKroOk && !stopped) image.diagnosis = diagnostics_->LastFailure();
    }

    Environment& environment_;
    const ImportOptions* options_;
    std::optional<ReaderDiagnostics> diagnostics_;
    KroPtr<IKroCompositeRendering> rendering_;
    bool renderingAsked_ = false;
    ImportResult result_;
    KroPtr<IKroReader> reader_;
    std::vector<KroPtr<IKroPropertyList>> layerLists_;
};

// The Importer is given the member options_, not the parameter, which may be a temporary default.
// This works because options_ is declared before importer_ and so is already built. The outcome of
// Open is not returned here; callers find it through Opened().
ImportSession::ImportSession(Environment& environment, KroPtr<IKroDataObject> data, const ImportOptions& options,
                             const char* probePath)
    : data_(std::move(data)), options_(options), importer_(std::make_unique<Importer>(environment, options_)) {
    importer_->Open(data_.Get(), probePath);
}

ImportSession::~ImportSession() {
    importer_.reset();  // the reader goes before the data object
    data_.Reset();
}

std::unique_ptr<ImportSession> ImportSession::OpenFile(Environment& environment, const std::string& path,
                                                       const ImportOptions& options) {
    KroPtr<IKroDataObject> data = KroPtr<IKroDataObject>::Adopt(environment.DataFromFile(path).Detach());
    // The constructor is private, out of reach of make_unique, hence the plain new. The path
    // pointer is used only during construction, for the probe.
    return std::unique_ptr<ImportSession>(
        new ImportSession(environment, std::move(data), options, options.probe ? path.c_str() : nullptr));
}

std::unique_ptr<ImportSession> ImportSession::OpenBytes(Environment& environment, std::span<const std::uint8_t> bytes,
                                                        const ImportOptions& options) {
    KroPtr<IKroDataObject> data = KroPtr<IKroDataObject>::Adopt(environment.DataReferencing(bytes).Detach());
    return std::unique_ptr<ImportSession>(new ImportSession(environment, std::move(data), options, nullptr));
}

const ImportResult& ImportSession::Opened() const { return importer_->Opened(); }

std::vector<ImportedImage> ImportSession::Transfer(std::int32_t id, const ImportOptions& options) {
    return importer_->TransferOne(id, options);
}

ImportResult ImportFile(Environment& environment, const std::string& path, const ImportOptions& options) {
    KroPtr<FileDataObject> data = environment.DataFromFile(path);
    // The Importer is a temporary that ends with this statement, so the reader is released before
    // data goes out of scope.
    return Importer(environment, options).Run(data.Get(), options.probe ? path.c_str() : nullptr);
}

ImportResult ImportBytes(Environment& environment, std::span<const std::uint8_t> bytes, const ImportOptions& options) {
    KroPtr<MemoryDataObject> data = environment.DataReferencing(bytes);
    // Bytes have no path to probe, so probeResult stays unset.
    return Importer(environment, options).Run(data.Get(), nullptr);
}

}  // namespace hostkit
