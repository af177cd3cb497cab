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
#include "cli/export/DecodeWorkers.h"
#include "cli/export/ExportPipeline.h"
#include "cli/export/FileNames.h"
#include "cli/export/ImageExport.h"
#include "cli/export/ProgressBar.h"
#include "cli/output/InterruptCleanup.h"
#include "cli/output/OutputDirectory.h"
#include "cli/platform/Terminal.h"
#include "cli/report/DocumentReport.h"
#include "cli/report/HtmlPage.h"
#include "cli/report/LayersJson.h"
#include "cli/report/RefusalWords.h"
#include "cli/writers/BandWorkshop.h"

namespace psd30 {
namespace {

constexpr const char* kStandardOutput = "-";
// Decoding takes about a tenth of a PNG export's work: one decoding worker for
// every four encoding threads keeps them fed, and each holds an image's pixels
// until they are compressed.
constexpr std::size_t kMaxDecodingWorkers = 4;
std::size_t DecodingWorkersFor(std::size_t jobs) { return std::clamp<std::size_t>(jobs / 4, 1, kMaxDecodingWorkers); }

struct PlannedDocument {
    DocumentSource source;
    DocumentReport report;
    std::filesystem::path directory;
    std::vector<PlannedImage> images;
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
        std::string error;
        const std::vector<DocumentSource> sources = ExpandInputs(options_.files, options_.recursive, error);
        if (!error.empty()) Failure("stdin", error);
        std::vector<PlannedDocument> plans;
        for (const DocumentSource& source : sources) {
            if (std::optional<PlannedDocument> plan = Plan(source)) plans.push_back(std::move(*plan));
        }
        if (toStandardOutput_ && !SingleImage(plans)) return kExitUsage;
        std::int32_t images = 0;
        std::int64_t rows = 0;
        std::int64_t largest = 0;
        for (const PlannedDocument& plan : plans) {
            for (const PlannedImage& image : plan.images) {
                ++images;
                rows += image.height;
                largest = std::max(largest, image.pixels);
            }
        }
        ProgressBar progress(stderr, !options_.quiet && StandardErrorIsTerminal() && WorthAProgressBar(images, largest),
                             rows, images);
        InstallInterruptCleanup();
        for (PlannedDocument& plan : plans) Export(plan, progress);
        {
            const TimedScope timed(timings_.total), waiting(timings_.writing);
            pipeline_->Drain([&progress] { progress.Tick(); });
        }
        consumers_.clear();
        progress.Clear();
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

    // "3 documents, 24 images written, 1 failed": after a batch.
    void ReportSummary(std::size_t documents) const {
        if (options_.quiet || documents <= 1) return;
        std::fprintf(stderr, "psd30: %s, %s written, %d failed\n",
                     Plural(static_cast<std::int64_t>(documents), "document").c_str(),
                     Plural(written_, "image").c_str(), failures_);
    }

    void Failure(const std::string& file, const std::string& reason) {
        ReportError(file, reason);
        status_ = kExitSomeFailed;
        ++failures_;
    }

    bool SingleImage(const std::vector<PlannedDocument>& plans) {
        std::size_t images = 0;
        for (const PlannedDocument& plan : plans) images += plan.images.size();
        if (images == 1) return true;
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
        PlannedDocument plan{source, std::move(report), {}, {}};
        if (!toStandardOutput_) {
            plan.directory = std::filesystem::path(options_.outputDirectory) / source.outputStem;
            if (!directories_.insert(plan.directory.lexically_normal().string()).second) {
                Failure(source.display, "its output directory " + plan.directory.string() +
                                            " is already used by another document of this run");
                return std::nullopt;
            }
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
        const std::vector<std::int32_t> indexes = LayerIndexes(r);
        std::vector<NamedLayer> named;
        for (const std::int32_t index : indexes)
            named.push_back({index, r.layers[static_cast<std::size_t>(index)].DisplayName()});
        const std::map<std::int32_t, std::string> names = LayerFileNames(named, options_.format, options_.names);
        for (const std::int32_t index : indexes) {
            const KroRect bounds = r.layers[static_cast<std::size_t>(index)].bounds.value_or(KroRect{0, 0, 0, 0});
            AddImage(plan, index, names.at(index), bounds, options_.canvas && r.header ? CanvasOf(r) : bounds);
        }
        if (plan.images.empty()) {
            if (failures_ == failuresBefore) ReportWarning(source.display, "nothing to export", options_.quiet);
            return std::nullopt;
        }
        if (!toStandardOutput_ && !TextFilesWritable(plan)) return std::nullopt;
        return plan;
    }

    // layers.json and index.html are part of the set: refused before any image is written.
    bool TextFilesWritable(const PlannedDocument& plan) {
        for (const char* name : {kLayersJsonName, kHtmlPageName}) {
            if (name == std::string(kHtmlPageName) && !options_.html) continue;
            if (const std::optional<std::string> refusal = TargetRefusal(plan.directory / name, options_.force)) {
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

    std::vector<std::int32_t> LayerIndexes(const DocumentReport& report) {
        const auto count = static_cast<std::int32_t>(report.layers.size());
        std::vector<std::int32_t> indexes;
        if (options_.layers.all) {
            for (std::int32_t index = 0; index < count; ++index) indexes.push_back(index);
            return indexes;
        }
        for (const LayerRange& range : options_.layers.ranges) {
            const std::int32_t last = range.last.value_or(count - 1);
            if (range.first >= count || last >= count) ReportMissingLayers(report, range);
            for (std::int32_t index = range.first; index <= std::min(last, count - 1); ++index) {
                if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) indexes.push_back(index);
            }
        }
        return indexes;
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
            ReportNote(plan.source.display, ImageLabel(id) + ": empty; nothing written", options_.quiet);
            return;
        }
        PlannedImage image{id,     fileName, toStandardOutput_ ? std::filesystem::path() : plan.directory / fileName,
                           bounds, height,   width * height, ColourOf(plan.report)};
        if (!image.target.empty()) {
            if (const std::optional<std::string> refusal = TargetRefusal(image.target, options_.force)) {
                Failure(plan.source.display, *refusal);
                return;
            }
        }
        plan.images.push_back(std::move(image));
    }

    // Reads the document's images (on several decoding workers for PNG) and
    // hands each to the pipeline in image order; what became of them, and the
    // document's layers.json, are reported once they are written.
    void Export(PlannedDocument& plan, ProgressBar& progress) {
        std::shared_ptr<OutputDirectory> directory;
        if (!toStandardOutput_) {
            directory = std::make_shared<OutputDirectory>(plan.directory);
            std::string error;
            if (!directory->Make(error)) {
                Failure(plan.source.display, error);
                return;
            }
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
        DocumentTurns turns;
        const std::size_t workers = DecodingWorkers(plan.images.size());
        {
            const TimedScope timed(timings_.total);
            RunOnWorkers(
                workers, plan.images.size(),
                [&](std::size_t worker, std::size_t index) {
                    ExportConsumer& consumer = *consumers_[first + index];
                    const hostkit::ImportResult result =
                        ImportImage(WorkerEnvironment(worker), plan.source, consumer);
                    turns.images.Await(index);
                    consumer.WhileWriting([&] { holds_[first + index]->Release(); });
                    HandOn(plan, progress, result, consumer, record, directory, turns);
                    turns.images.End();
                },
                [&] {
                    pipeline_->Poll();
                    progress.Tick();
                });
        }
        if (directory && !turns.documentFailed) {
            pipeline_->Then([this, &plan, &progress, record, directory] {
                FinishDirectory(plan, *record, *directory, progress);
            });
        }
        pipeline_->Poll();
    }

    // A document's images in their order of hand-over; what the workers
    // share besides is only touched during a turn.
    struct DocumentTurns {
        ImageTurns images;
        bool documentFailed = false;
    };

    // PNG images decode on several threads; PAM images, written as they arrive, on this one.
    std::size_t DecodingWorkers(std::size_t images) {
        BandWorkshop* workshop = pipeline_->workshop();
        const std::size_t workers =
            workshop ? std::min(images, DecodingWorkersFor(workshop->threads())) : std::size_t{1};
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

    static hostkit::ImportResult ImportImage(hostkit::Environment& environment, const DocumentSource& source,
                                             ExportConsumer& consumer) {
        const std::int32_t id = consumer.plan().id;
        hostkit::ImportOptions options;
        options.probe = false;
        options.diagnose = true;
        options.composite = id < 0;
        options.allLayers = false;
        if (id >= 0) options.layers.push_back(id);
        AttachConsumers(options, [&consumer, id](std::int32_t imageId) -> ImageConsumer* {
            return imageId == id ? &consumer : nullptr;
        });
        return ImportSource(environment, source, options);
    }

    // During the image's turn: what became of it is reported once it is
    // written; a document the module would not attach, once.
    void HandOn(const PlannedDocument& plan, ProgressBar& progress, const hostkit::ImportResult& result,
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
            pipeline_->Then([this, &plan, &progress, &consumer, image, record, directory] {
                const RefusalWords refusals(plan.report);
                const ImageOutcome outcome = consumer.Finish(
                    image, [&](std::int32_t id, KroResult code) { return refusals.ImageFailure(id, code, image); });
                Record(plan, consumer.plan(), outcome, progress, directory.get());
                const ExportedImage exported{consumer.plan().fileName, outcome};
                if (image.id < 0) {
                    record->composite = exported;
                } else {
                    record->layers[image.id] = exported;
                }
            });
        }
    }

    void Record(const PlannedDocument& plan, const PlannedImage& image, const ImageOutcome& outcome,
                ProgressBar& progress, OutputDirectory* directory) {
        progress.Clear();
        if (outcome.failed) {
            Failure(plan.source.display, ImageLabel(image.id) + ": " + outcome.failure);
        } else if (!outcome.written) {
            ReportNote(plan.source.display, ImageLabel(image.id) + ": empty; nothing written", options_.quiet);
        } else {
            ++written_;
            if (directory) directory->Written(image.fileName);
            if (!options_.quiet && !toStandardOutput_) std::cout << image.target.string() << "\n" << std::flush;
        }
    }

    // layers.json (and index.html) once the images are in place, then the earlier run's leftovers.
    void FinishDirectory(const PlannedDocument& plan, const ExportRecord& record, OutputDirectory& directory,
                         ProgressBar& progress) {
        if (!directory.AnyWritten()) return;
        WriteText(plan, directory, kLayersJsonName,
                  LayersJson(record).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
        if (options_.html) WriteText(plan, directory, kHtmlPageName, HtmlPage(record));
        if (!options_.force) return;
        for (const std::string& name : directory.RemoveStale()) {
            progress.Clear();
            ReportNote(plan.source.display, "removed " + (plan.directory / name).string() + " of an earlier export",
                       options_.quiet);
        }
    }

    void WriteText(const PlannedDocument& plan, OutputDirectory& directory, const std::string& name,
                   const std::string& text) {
        std::string error;
        if (!WriteTextFile(plan.directory / name, text, options_.force, error)) {
            Failure(plan.source.display, error);
            return;
        }
        directory.Written(name);
        if (!options_.quiet) std::cout << (plan.directory / name).string() << "\n" << std::flush;
    }

    ModuleSession& session_;
    const ExportOptions& options_;
    const bool toStandardOutput_;
    std::unique_ptr<ExportPipeline> pipeline_;
    std::vector<std::unique_ptr<HeldHandOver>> holds_;        // one per consumer, its pipeline
    std::vector<std::unique_ptr<ExportConsumer>> consumers_;  // after the pipeline: its writers' tasks need them
    std::vector<std::unique_ptr<hostkit::Environment>> environments_;  // the decoding workers' hosts but the first
    std::set<std::string> directories_;
    Timings timings_;
    int status_ = kExitSuccess;
    std::int64_t written_ = 0;
    int failures_ = 0;
    std::size_t decodingWorkers_ = 1;  // the most any document used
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
