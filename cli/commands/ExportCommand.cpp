// psd30 export: the composite image and chosen layers of each document as PNG
// (or PAM) files under DIR/<document stem>/, with layers.json beside them.
// File names come from the image's place (composite, layer-NNN) unless
// --names asks for the layers' names, made safe.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "cli/DocumentSource.h"
#include "cli/Messages.h"
#include "cli/ModuleSession.h"
#include "cli/Options.h"
#include "cli/OutputStems.h"
#include "cli/export/DecodeWorkers.h"
#include "cli/export/DecodingBudget.h"
#include "cli/export/ExportPipeline.h"
#include "cli/export/FileNames.h"
#include "cli/export/ImageExport.h"
#include "cli/export/NamePattern.h"
#include "cli/export/ProgressBar.h"
#include "cli/output/InterruptCleanup.h"
#include "cli/output/OutputDirectory.h"
#include "cli/platform/Terminal.h"
#include "cli/report/DocumentReport.h"
#include "cli/report/HtmlPage.h"
#include "cli/report/LayersJson.h"
#include "cli/report/RefusalWords.h"
#include "cli/report/RenderWords.h"
#include "cli/writers/BandWorkshop.h"

namespace psd30 {
namespace {

constexpr const char* kStandardOutput = "-";

// An image whose file is there already: without --force it is kept as it is.
struct KeptImage {
    std::int32_t id = -1;
    std::string fileName;
};

struct PlannedDocument {
    DocumentSource source;
    DocumentReport report;
    std::filesystem::path directory;
    std::vector<PlannedImage> images;
    std::vector<KeptImage> kept;
    // With --render: per layer, nonzero for the layers --hide leaves out.
    std::vector<std::uint8_t> hiddenLayers;
    // Printed in the document's turn: its own messages from planning, and those
    // of the documents before it that had nothing to export.
    std::vector<std::function<void()>> messages;
};

double Seconds(Timings::Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::string Plural(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

class Exporter {
public:
    Exporter(ModuleSession& session, const ExportOptions& options)
        : session_(session),
          options_(options),
          toStandardOutput_(options.outputDirectory == kStandardOutput),
          pipeline_(MakeExportPipeline(options.format == ImageFormat::Png, options.jobs)) {}

    int Run() {
        std::vector<std::string> problems;
        std::vector<DocumentSource> sources = ExpandInputs(options_.files, options_.recursive, problems);
        MakeOutputStemsDistinct(sources);
        for (const std::string& problem : problems) {
            ReportError(problem);
            status_ = kExitSomeFailed;
        }
        std::vector<PlannedDocument> plans;
        std::vector<std::function<void()>> held;
        heldMessages_ = &held;
        for (const DocumentSource& source : sources) {
            if (std::optional<PlannedDocument> plan = Plan(source)) {
                plan->messages = std::exchange(held, {});
                plans.push_back(std::move(*plan));
            }
        }
        heldMessages_ = nullptr;
        if (toStandardOutput_ && !SingleImage(plans)) {
            for (PlannedDocument& plan : plans) SayHeld(plan.messages);
            SayHeld(held);
            return kExitUsage;
        }
        std::int32_t images = 0;
        std::int64_t rows = 0;
        std::int64_t largest = 0;
        for (const PlannedDocument& plan : plans) {
            for (const PlannedImage& image : plan.images) {
                ++images;
                rows += image.height * RowStages();
                largest = std::max(largest, image.pixels);
            }
        }
        ProgressBar progress(
            stderr,
            !options_.quiet && (ProgressBarForced() || (StandardErrorIsTerminal() && WorthAProgressBar(images, largest))),
            rows, images);
        progress_ = &progress;
        InstallInterruptCleanup();
        for (PlannedDocument& plan : plans) Export(plan, progress);
        pipeline_->Then([this, &held] { SayHeld(held); });
        {
            const TimedScope timed(timings_.total), waiting(timings_.writing);
            pipeline_->Drain([&progress] { progress.Tick(); });
        }
        consumers_.clear();
        progress.Stop();
        progress_ = nullptr;
        if (options_.timings) ReportTimings();
        ReportSummary(sources.size());
        return status_;
    }

private:
    void ReportTimings() const {
        const double total = Seconds(timings_.total);
        const double writing = Seconds(timings_.writing);
        // Each decoding worker spends the whole run reading or writing: the shares are of their time together.
        const double workersTime = total * static_cast<double>(std::max<std::size_t>(decodingWorkers_, 1));
        const double share = workersTime > 0 ? std::min(100.0, 100.0 * writing / workersTime) : 0.0;
        std::fprintf(stderr,
                     "psd30: timings: %d images, %.2f megapixels in %.3f s: module and host %.3f s (%.0f%%), "
                     "%s encoding and writing %.3f s (%.0f%%)\n",
                     timings_.images, static_cast<double>(timings_.pixels) / 1e6, total, total * (1 - share / 100),
                     100.0 - share, options_.format == ImageFormat::Png ? "PNG" : "PAM", total * share / 100, share);
    }

    // "2 documents (1 failed), 1 image written, 3 images failed": after a batch.
    void ReportSummary(std::size_t documents) const {
        if (options_.quiet || documents <= 1) return;
        std::string summary = Plural(static_cast<std::int64_t>(documents), "document");
        if (!failedDocuments_.empty()) summary += " (" + std::to_string(failedDocuments_.size()) + " failed)";
        summary += ", " + Plural(written_, "image") + " written";
        if (kept_ > 0) summary += ", " + std::to_string(kept_) + " kept";
        if (failedImages_ > 0) summary += ", " + Plural(failedImages_, "image") + " failed";
        std::fprintf(stderr, "psd30: %s\n", summary.c_str());
    }

    // Each image's rows count once decoded and, for PNG, once more compressed.
    std::int64_t RowStages() const { return options_.format == ImageFormat::Png ? 2 : 1; }

    // Prints through print: while planning, held for the document's turn;
    // else at once, on a line the progress bar has left.
    void Say(std::function<void()> print) {
        if (heldMessages_) {
            heldMessages_->push_back(std::move(print));
        } else if (progress_) {
            const auto paused = progress_->Pause();
            print();
        } else {
            print();
        }
    }

    void SayHeld(std::vector<std::function<void()>>& messages) {
        for (std::function<void()>& message : messages) Say(std::move(message));
        messages.clear();
    }

    // The document could not be exported as asked (not read, its directory or layers.json refused, ...).
    void Failure(const std::string& file, const std::string& reason) {
        Say([file, reason] { ReportError(file, reason); });
        status_ = kExitSomeFailed;
        ++failures_;
        failedDocuments_.insert(file);
    }

    void ImageFailure(const std::string& file, const std::string& reason) {
        Say([file, reason] { ReportError(file, reason); });
        status_ = kExitSomeFailed;
        ++failures_;
        ++failedImages_;
    }

    // None is not a usage error: each document was warned about, as with a directory.
    bool SingleImage(const std::vector<PlannedDocument>& plans) {
        std::size_t images = 0;
        for (const PlannedDocument& plan : plans) images += plan.images.size();
        if (images <= 1) return true;
        ReportError("-o - writes one image to standard output, and this run has " +
                    Plural(static_cast<std::int64_t>(images), "image") +
                    " (choose one with --layers N and --no-composite)");
        return false;
    }

    std::optional<PlannedDocument> Plan(const DocumentSource& source) {
        const int failuresBefore = failures_;
        DocumentReport report = InspectDocument(session_.environment(), source, false, false);
        if (!report.Attached()) {
            Failure(source.display, report.FailureReason());
            return std::nullopt;
        }
        PlannedDocument plan{source, std::move(report), {}, {}, {}, {}, {}};
        if (!toStandardOutput_) {
            plan.directory = std::filesystem::path(options_.outputDirectory) / source.outputStem;
            if (const std::optional<std::string> refusal = DirectoryRefusal(plan.directory)) {
                Failure(source.display, *refusal);
                return std::nullopt;
            }
        }
        const DocumentReport& r = plan.report;
        if (options_.composite && r.header) {
            AddImage(
                plan, -1, CompositeFileName(options_.format), std::nullopt,
                KroRect{0, 0, static_cast<std::int32_t>(r.header->height), static_cast<std::int32_t>(r.header->width)});
        }
        if (options_.render) plan.hiddenLayers = HiddenLayers(r);
        const std::vector<std::int32_t> indexes = LayerIndexes(r, options_.layers);
        std::vector<NamedLayer> named;
        for (const std::int32_t index : indexes)
            named.push_back({index, r.layers[static_cast<std::size_t>(index)].DisplayName()});
        const std::map<std::int32_t, std::string> names = LayerFileNames(named, options_.format, options_.names);
        for (const std::int32_t index : indexes) {
            const KroRect bounds = r.layers[static_cast<std::size_t>(index)].bounds.value_or(KroRect{0, 0, 0, 0});
            AddImage(plan, index, names.at(index), bounds, options_.canvas && r.header ? CanvasOf(r) : bounds);
        }
        if (plan.images.empty() && plan.kept.empty()) {
            if (failures_ == failuresBefore) {
                Say([this, file = source.display] { ReportWarning(file, "nothing to export", options_.quiet); });
            }
            return std::nullopt;
        }
        if (!toStandardOutput_ && !TextFilesWritable(plan)) return std::nullopt;
        if (!plan.kept.empty()) NoteKept(plan);
        kept_ += static_cast<std::int64_t>(plan.kept.size());
        return plan;
    }

    // The kept images' pixel types are those this run would write: the module's offers tell them.
    void NoteKept(PlannedDocument& plan) {
        plan.report = InspectDocument(session_.environment(), plan.source, true, false);
        const std::string note =
            "kept " + Plural(static_cast<std::int64_t>(plan.kept.size()), "existing image") +
            (plan.kept.size() == 1 ? " as it is (--force replaces it)" : " as they are (--force replaces them)");
        Say([this, file = plan.source.display, note] { ReportNote(file, note, options_.quiet); });
    }

    // layers.json and index.html describe the set on disk: rewritten whenever
    // the document is exported, and refused before any image is written.
    bool TextFilesWritable(const PlannedDocument& plan) {
        for (const char* name : {kLayersJsonName, kHtmlPageName}) {
            if (name == std::string(kHtmlPageName) && !options_.html) continue;
            if (const std::optional<std::string> refusal = TargetRefusal(plan.directory / name, true)) {
                Failure(plan.source.display, *refusal);
                return false;
            }
        }
        return true;
    }

    static KroRect CanvasOf(const DocumentReport& report) {
        return KroRect{0, 0, static_cast<std::int32_t>(report.header->height),
                       static_cast<std::int32_t>(report.header->width)};
    }

    // Layer i's entry is 1 when --hide names it.
    std::vector<std::uint8_t> HiddenLayers(const DocumentReport& report) {
        std::vector<std::uint8_t> hidden(report.layers.size(), 0);
        for (const std::int32_t index : LayerIndexes(report, options_.hidden)) hidden[static_cast<std::size_t>(index)] = 1;
        return hidden;
    }

    std::vector<std::int32_t> LayerIndexes(const DocumentReport& report, const LayerSelection& selection) {
        const auto count = static_cast<std::int32_t>(report.layers.size());
        std::vector<std::int32_t> indexes;
        if (selection.all) {
            for (std::int32_t index = 0; index < count; ++index) indexes.push_back(index);
            return indexes;
        }
        for (const LayerRange& range : selection.ranges) {
            if (range.namePattern) {
                AddNamedLayers(report, *range.namePattern, indexes);
                continue;
            }
            const std::int32_t last = range.last.value_or(count - 1);
            if (range.first >= count || last >= count) ReportMissingLayers(report, range);
            for (std::int32_t index = range.first; index <= std::min(last, count - 1); ++index) {
                if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) indexes.push_back(index);
            }
        }
        return indexes;
    }

    // The layers whose names match the pattern, in their order; none is an error that names the pattern.
    void AddNamedLayers(const DocumentReport& report, const std::string& pattern, std::vector<std::int32_t>& indexes) {
        bool matched = false;
        for (const LayerDescription& layer : report.layers) {
            if (!MatchesNamePattern(pattern, layer.DisplayName())) continue;
            matched = true;
            if (std::find(indexes.begin(), indexes.end(), layer.index) == indexes.end()) indexes.push_back(layer.index);
        }
        if (!matched) Failure(report.path, "no layer is named like name:" + pattern);
    }

    // "layer 9 does not exist", "layers 2-6 do not all exist", "layers 5- do not exist".
    void ReportMissingLayers(const DocumentReport& report, const LayerRange& range) {
        const auto count = static_cast<std::int64_t>(report.layers.size());
        std::string which;
        if (range.last == range.first) {
            which = "layer " + std::to_string(range.first) + " does not exist";
        } else if (!range.last) {
            which = "layers " + std::to_string(range.first) + "- do not exist";
        } else {
            which = "layers " + std::to_string(range.first) + "-" + std::to_string(*range.last) +
                    (range.first >= count ? " do not exist" : " do not all exist");
        }
        Failure(report.path, which + " (the document has " + Plural(count, "layer") + ")");
    }

    // extent: the image's size as written (the layer's bounds, or the canvas).
    void AddImage(PlannedDocument& plan, std::int32_t id, const std::string& fileName, std::optional<KroRect> bounds,
                  const KroRect& extent) {
        const std::int64_t width = static_cast<std::int64_t>(extent.right) - extent.left;
        const std::int64_t height = static_cast<std::int64_t>(extent.bottom) - extent.top;
        if (width <= 0 || height <= 0) {
            Say([this, file = plan.source.display, id] {
                ReportNote(file, ImageLabel(id) + ": empty; nothing written", options_.quiet);
            });
            return;
        }
        const std::filesystem::path target =
            toStandardOutput_ ? std::filesystem::path() : plan.directory / FileNamePath(fileName);
        PlannedImage image{id, fileName, target, bounds, height, width * height, ColourOf(plan.report)};
        if (!image.target.empty()) {
            if (!options_.force && IsRegularFile(image.target)) {
                plan.kept.push_back({id, fileName});
                return;
            }
            if (const std::optional<std::string> refusal = TargetRefusal(image.target, options_.force)) {
                ImageFailure(plan.source.display, *refusal);
                return;
            }
        }
        plan.images.push_back(std::move(image));
    }

    // Reads the document's images (on several decoding workers for PNG) and
    // hands each to the pipeline in image order; what became of them, and the
    // document's layers.json, are reported once they are written.
    void Export(PlannedDocument& plan, ProgressBar& progress) {
        // What the document has to say comes once the documents before it have said theirs.
        pipeline_->Then([this, &plan] { SayHeld(plan.messages); });
        std::shared_ptr<OutputDirectory> directory;
        if (!toStandardOutput_) {
            directory = std::make_shared<OutputDirectory>(plan.directory, madeDirectories_);
            std::string error;
            if (!directory->Make(error)) {
                directory->Settle();
                pipeline_->Then([this, file = plan.source.display, error] { Failure(file, error); });
                return;
            }
            NoteTemporariesRemoved(plan, *directory);
        }
        const std::optional<KroRect> canvas =
            options_.canvas && plan.report.header ? std::optional<KroRect>(CanvasOf(plan.report)) : std::nullopt;
        const std::size_t first = consumers_.size();
        for (const PlannedImage& image : plan.images) {
            holds_.push_back(std::make_unique<HeldHandOver>(*pipeline_));
            consumers_.push_back(
                std::make_unique<ExportConsumer>(image, options_, canvas, *holds_.back(), progress, timings_));
        }
        progress.SetDocument(plan.source.display);
        // plan outlives the pipeline's reports: the plans are kept until the run is drained.
        auto record = std::make_shared<ExportRecord>(ExportRecord{plan.report, std::nullopt, {}, options_.canvas});
        if (directory) RecordFilesOnDisk(plan, *record, *directory);
        DocumentTurns turns;
        const std::size_t workers = DecodingWorkers(plan.images.size());
        // Each worker attaches the document once and transfers its share of the images through that reader.
        std::vector<std::unique_ptr<hostkit::ImportSession>> documents(workers);
        {
            const TimedScope timed(timings_.total);
            RunOnWorkers(
                workers, plan.images.size(),
                [&](std::size_t worker, std::size_t index) {
                    ExportConsumer& consumer = *consumers_[first + index];
                    std::unique_ptr<hostkit::ImportSession>& document = documents[worker];
                    hostkit::Environment& environment = WorkerEnvironment(worker);
                    if (!document) document = OpenSource(environment, plan.source, OpeningOptions());
                    const hostkit::ImportResult result =
                        ImportWithinBudget(*document, environment, consumer, plan, index, turns);
                    turns.images.Await(index);
                    consumer.WhileWriting([&] { holds_[first + index]->Release(); });
                    HandOn(plan, result, consumer, record, directory, turns);
                    turns.images.End();
                },
                [&] {
                    pipeline_->Poll();
                    progress.Tick();
                });
        }
        if (directory) {
            // The directory's interrupt marks go back as each document ends, not with the run.
            pipeline_->Then([this, &plan, record, directory, failed = turns.documentFailed] {
                if (!failed) FinishDirectory(plan, *record, *directory);
                directory->Settle();
            });
        }
        pipeline_->Poll();
    }

    void NoteTemporariesRemoved(const PlannedDocument& plan, const OutputDirectory& directory) {
        for (const std::string& name : directory.TemporariesRemoved()) {
            const std::string note = "removed " + (plan.directory / name).string() + ", left by an ended export";
            pipeline_->Then([this, file = plan.source.display, note] {
                Say([&] { ReportNote(file, note, options_.quiet); });
            });
        }
    }

    // What layers.json lists besides this run's images: the kept ones, and
    // those an earlier export wrote that this one did not ask for, still there.
    void RecordFilesOnDisk(const PlannedDocument& plan, ExportRecord& record, OutputDirectory& directory) const {
        if (options_.force) return;  // nothing is kept, and the earlier export's other files go
        std::map<std::int32_t, ExportedImage> listed =
            ListedImages(plan.directory / kLayersJsonName, plan.report.path, options_.canvas);
        std::set<std::int32_t> planned;
        for (const PlannedImage& image : plan.images) planned.insert(image.id);
        for (const KeptImage& kept : plan.kept) {
            planned.insert(kept.id);
            Remember(record, kept.id,
                     ExportedImage{kept.fileName, KeptOutcome(plan, kept, listed), KeptRendering(plan, kept, listed)});
            directory.Written(kept.fileName);
        }
        for (auto& [id, image] : listed) {
            const bool known = id < 0 || static_cast<std::size_t>(id) < plan.report.layers.size();
            if (planned.contains(id) || !known || !IsRegularFile(plan.directory / image.fileName)) continue;
            directory.Written(image.fileName);
            Remember(record, id, std::move(image));
        }
    }

    // A kept file's pixel type: as the earlier layers.json lists it, else the one this run would write.
    ImageOutcome KeptOutcome(const PlannedDocument& plan, const KeptImage& kept,
                             const std::map<std::int32_t, ExportedImage>& listed) const {
        ImageOutcome outcome;
        outcome.written = true;
        const auto earlier = listed.find(kept.id);
        if (earlier != listed.end() && earlier->second.fileName == kept.fileName && earlier->second.outcome.pixelType) {
            outcome.pixelType = earlier->second.outcome.pixelType;
            return outcome;
        }
        const ImageOffer& offer =
            kept.id < 0 ? plan.report.composite : plan.report.layers[static_cast<std::size_t>(kept.id)].offer;
        outcome.pixelType = ChooseType(options_.type, offer.candidates);
        return outcome;
    }

    // A kept composite's rendering: as the earlier layers.json lists it, else
    // whether this run would have rendered it (what it would skip is not known).
    nlohmann::ordered_json KeptRendering(const PlannedDocument& plan, const KeptImage& kept,
                                         const std::map<std::int32_t, ExportedImage>& listed) const {
        if (kept.id >= 0) return nullptr;
        const auto earlier = listed.find(kept.id);
        const bool listedSo = earlier != listed.end() && earlier->second.fileName == kept.fileName;
        if (listedSo && earlier->second.rendering.is_object()) return earlier->second.rendering;
        return {{"rendered", options_.render || ModuleRendersComposite(plan.report)}, {"rendering", nullptr}};
    }

    static void Remember(ExportRecord& record, std::int32_t id, ExportedImage image) {
        if (id < 0) {
            record.composite = std::move(image);
        } else {
            record.layers[id] = std::move(image);
        }
    }

    static bool IsRegularFile(const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
    }

    // A document's images in their order of hand-over, and of admission to
    // the decoding budget; what the workers share besides is only touched
    // during a turn.
    struct DocumentTurns {
        ImageTurns admissions;
        ImageTurns images;
        bool documentFailed = false;
    };

    // One decoding worker per job (each writes its PAM files as the rows
    // arrive, or hands its PNG bands to the compressing threads): when
    // decoding is the larger part of the work (inflating, say) every core
    // decodes; when it is not, the workers wait for places among the bands in
    // flight. How many decode at once is the budget's to say. A pipeline that
    // takes images from one thread only (builds without threads) has one.
    std::size_t DecodingWorkers(std::size_t images) {
        const std::size_t jobs = pipeline_->TakesImagesFromThreads() ? (options_.jobs ? options_.jobs : DefaultJobs()) : 1;
        const std::size_t workers = std::max<std::size_t>(1, std::min(images, jobs));
        decodingWorkers_ = std::max(decodingWorkers_, workers);
        while (environments_.size() + 1 < workers) {
            environments_.push_back(std::make_unique<hostkit::Environment>(session_.sharedModule()));
        }
        return workers;
    }

    // Each worker reads through a host of its own (worker 0 the session's), each
    // image through a reader and document stream of its own.
    hostkit::Environment& WorkerEnvironment(std::size_t worker) {
        return worker == 0 ? session_.environment() : *environments_[worker - 1];
    }

    static hostkit::ImportOptions OpeningOptions() {
        hostkit::ImportOptions options;
        options.probe = false;
        options.diagnose = true;
        return options;
    }

    // The image's transfer once the decoding budget admits it, in image
    // order. What the module held then tells the budget how it delivers; from
    // a module that decodes whole images the worker's host keeps no block for
    // reuse, as large as the image (the next image's, of another size, would
    // come on top of it).
    hostkit::ImportResult ImportWithinBudget(hostkit::ImportSession& document, hostkit::Environment& environment,
                                             ExportConsumer& consumer, const PlannedDocument& plan,
                                             std::size_t index, DocumentTurns& turns) {
        const auto pixels = static_cast<std::uint64_t>(std::max<std::int64_t>(consumer.plan().pixels, 0));
        turns.admissions.Await(index);
        const std::uint64_t held = decodingBudget_.Estimate(pixels);
        decodingBudget_.Hold(held);
        turns.admissions.End();
        environment.RestartPeakBytes();
        hostkit::ImportResult result = ImportImage(document, consumer, plan);
        decodingBudget_.Release(held, pixels, DeliveredBytes(result), environment.PeakBytes());
        if (!decodingBudget_.DeliversInBands()) environment.ReleaseSpareMemory();
        return result;
    }

    static std::uint64_t DeliveredBytes(const hostkit::ImportResult& result) {
        if (result.images.empty() || !result.images.front().format) return 0;
        const KroPixelFormat& format = *result.images.front().format;
        return static_cast<std::uint64_t>(std::max(format.height, 0)) * static_cast<std::uint64_t>(std::max(format.rowBytes, 0));
    }

    // The attach's outcome with this one image's transfer.
    hostkit::ImportResult ImportImage(hostkit::ImportSession& document, ExportConsumer& consumer,
                                      const PlannedDocument& plan) const {
        const std::int32_t id = consumer.plan().id;
        hostkit::ImportOptions options = OpeningOptions();
        options.render = options_.render;
        options.hiddenLayers = plan.hiddenLayers;
        AttachConsumers(options, [&consumer, id](std::int32_t imageId) -> ImageConsumer* {
            return imageId == id ? &consumer : nullptr;
        });
        const hostkit::ImportResult& opened = document.Opened();
        hostkit::ImportResult result;
        result.createResult = opened.createResult;
        result.attachResult = opened.attachResult;
        if (opened.diagnostics) {
            hostkit::ImportDiagnostics& diagnostics = result.diagnostics.emplace();
            diagnostics.traits = opened.diagnostics->traits;
            diagnostics.attach = opened.diagnostics->attach;
        }
        result.images = document.Transfer(id, options);
        return result;
    }

    // During the image's turn: what became of it is reported once it is
    // written; a document the module would not attach, once.
    void HandOn(const PlannedDocument& plan, const hostkit::ImportResult& result,
                ExportConsumer& consumer, const std::shared_ptr<ExportRecord>& record,
                const std::shared_ptr<OutputDirectory>& directory, DocumentTurns& turns) {
        if (result.createResult != kKroOk || result.attachResult != kKroOk) {
            if (std::exchange(turns.documentFailed, true)) return;
            const std::string reason = DocumentFailureWords(
                result.attachResult, result.diagnostics ? result.diagnostics->attach : std::nullopt, plan.report.traits);
            pipeline_->Then([this, file = plan.source.display, reason, directory] { Failure(file, reason); });
            return;
        }
        for (const hostkit::ImportedImage& image : result.images) {
            if (image.id != consumer.plan().id) continue;
            pipeline_->Then([this, &plan, &consumer, image, record, directory] {
                const RefusalWords refusals(plan.report);
                const ImageOutcome outcome = consumer.Finish(
                    image, [&](std::int32_t id, KroResult code) { return refusals.ImageFailure(id, code, image); });
                Record(plan, consumer.plan(), outcome, directory.get());
                const std::optional<RenderingReport> rendering = RenderingOfImage(image);
                if (!outcome.failed && image.id < 0) NoteRenderSkips(plan, rendering);
                const ExportedImage exported{consumer.plan().fileName, outcome,
                                             image.id < 0 ? CompositeRenderingJson(rendering) : nullptr};
                if (image.id < 0) {
                    record->composite = exported;
                } else {
                    record->layers[image.id] = exported;
                }
            });
        }
    }

    // What the renderer could not draw of a composite rendered from the layers.
    void NoteRenderSkips(const PlannedDocument& plan, const std::optional<RenderingReport>& rendering) {
        if (!rendering) return;
        if (const std::optional<std::string> skips = RenderSkipWords(*rendering)) {
            Say([&] { ReportNote(plan.source.display, "composite: the renderer " + *skips, options_.quiet); });
        }
    }

    void Record(const PlannedDocument& plan, const PlannedImage& image, const ImageOutcome& outcome,
                OutputDirectory* directory) {
        if (outcome.failed) {
            ImageFailure(plan.source.display, ImageLabel(image.id) + ": " + outcome.failure);
        } else if (!outcome.written) {
            Say([&] {
                ReportNote(plan.source.display, ImageLabel(image.id) + ": empty; nothing written", options_.quiet);
            });
        } else {
            ++written_;
            if (directory) directory->Written(image.fileName);
            if (!options_.quiet && !toStandardOutput_) {
                Say([&] { std::cout << image.target.string() << "\n" << std::flush; });
            }
        }
    }

    // layers.json (and index.html) once the images are in place, then the earlier run's leftovers.
    void FinishDirectory(const PlannedDocument& plan, const ExportRecord& record, OutputDirectory& directory) {
        if (!directory.AnyWritten()) return;
        WriteText(plan, directory, kLayersJsonName,
                  LayersJson(record).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
        if (options_.html) WriteText(plan, directory, kHtmlPageName, HtmlPage(record));
        if (!options_.force) return;
        for (const std::string& name : directory.RemoveStale()) {
            Say([&] {
                ReportNote(plan.source.display, "removed " + (plan.directory / name).string() + " of an earlier export",
                           options_.quiet);
            });
        }
    }

    void WriteText(const PlannedDocument& plan, OutputDirectory& directory, const std::string& name,
                   const std::string& text) {
        std::string error;
        if (!WriteTextFile(plan.directory / name, text, true, error)) {
            Failure(plan.source.display, error);
            return;
        }
        directory.Written(name);
        if (!options_.quiet) Say([&] { std::cout << (plan.directory / name).string() << "\n" << std::flush; });
    }

    ModuleSession& session_;
    const ExportOptions& options_;
    const bool toStandardOutput_;
    MadeDirectories madeDirectories_;  // outlives the pipeline, whose last tasks write in them
    std::unique_ptr<ExportPipeline> pipeline_;
    std::vector<std::unique_ptr<HeldHandOver>> holds_;        // one per consumer, its pipeline
    std::vector<std::unique_ptr<ExportConsumer>> consumers_;  // after the pipeline: its writers' tasks need them
    std::vector<std::unique_ptr<hostkit::Environment>> environments_;  // the decoding workers' hosts but the first
    Timings timings_;
    int status_ = kExitSuccess;
    std::int64_t written_ = 0;
    std::int64_t kept_ = 0;
    int failures_ = 0;
    std::set<std::string> failedDocuments_;  // by name as the messages give it
    std::int64_t failedImages_ = 0;
    std::size_t decodingWorkers_ = 1;  // the most any document used
    DecodingBudget decodingBudget_;
    ProgressBar* progress_ = nullptr;   // while the images are exported
    std::vector<std::function<void()>>* heldMessages_ = nullptr;  // while the documents are planned
};

}  // namespace

int RunExport(const ExportOptions& options, const CommonOptions& common) {
    if (!ImageFormatAvailable(options.format)) {
        ReportError("this build writes no PNG files; use --format pam");
        return kExitUsage;
    }
    if (!options.composite && !options.layers.all && options.layers.ranges.empty()) {
        ReportError("nothing to export: --layers none with --no-composite");
        return kExitUsage;
    }
    if (options.html && options.format == ImageFormat::Pam) {
        ReportError("--html shows the images in a browser, which reads PNG, not PAM: drop --html or --format pam");
        return kExitUsage;
    }
    if (options.outputDirectory == kStandardOutput) {
        if (options.html) {
            ReportError("--html writes a page beside the images: give -o a directory");
            return kExitUsage;
        }
        if (StandardOutputIsTerminal()) {
            ReportError(
                "-o - writes an image to standard output, which is a terminal: redirect it to a file or a pipe");
            return kExitUsage;
        }
    } else {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(options.outputDirectory, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
            ReportError("-o names a file, not a directory: " + options.outputDirectory);
            return kExitUsage;
        }
    }
    std::unique_ptr<ModuleSession> session = ModuleSession::OpenOrReport(common.plugin);
    if (!session) return kExitSomeFailed;
    return Exporter(*session, options).Run();
}

}  // namespace psd30
