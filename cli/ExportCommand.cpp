// psd30 export: the composite image and chosen layers of each file as PNG (or
// PAM) files under DIR/<file stem>/. File names come from the image's place
// (composite, layer-NNN), never from the document's content.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "cli/DocumentReport.h"
#include "cli/ExportPipeline.h"
#include "cli/ImageConsumer.h"
#include "cli/ImageWriter.h"
#include "cli/Messages.h"
#include "cli/ModuleSession.h"
#include "cli/Options.h"
#include "cli/OutputFile.h"
#include "cli/ProgressBar.h"
#include "cli/ResultText.h"
#include "cli/Terminal.h"

namespace psd30 {
namespace {

// One output file the plan has settled on. The height and pixel count come from the document's
// description before any decoding; Run uses them to size the progress bar, while the consumer goes
// by the format that arrives with the rows.
struct PlannedImage {
    std::int32_t id = -1;  // -1 the composite, else the layer index
    std::filesystem::path target;
    std::int64_t height = 0;
    std::int64_t pixels = 0;
};

// The images of one document that passed every check in Plan. A file with nothing to write never
// becomes a plan, so images is not empty here.
struct PlannedFile {
    std::string path;
    std::vector<PlannedImage> images;
};

// Where an export's time goes: in the writers (encoding and writing files), and
// in the whole import around them (the module's parse and decode, the host).
struct Timings {
    using Clock = std::chrono::steady_clock;
    Clock::duration writing{};
    Clock::duration total{};
    std::int64_t pixels = 0;
    std::int32_t images = 0;
};

// Adds the time of its scope to a total.
class TimedScope {
public:
    explicit TimedScope(Timings::Clock::duration& total) : total_(total), start_(Timings::Clock::now()) {}
    // Runs on every way out of the scope, so an early return in ExportConsumer::Row still has its
    // time counted.
    ~TimedScope() { total_ += Timings::Clock::now() - start_; }
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

private:
    Timings::Clock::duration& total_;
    Timings::Clock::time_point start_;
};

double Seconds(Timings::Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// A negative id means the composite. The label prefixes messages, as in "layer 7: empty; nothing
// written".
std::string ImageLabel(std::int32_t id) { return id < 0 ? "composite" : "layer " + std::to_string(id); }

std::string TargetName(std::int32_t id, ImageFormat format) {
    char name[32];
    if (id < 0) {
        std::snprintf(name, sizeof name, "composite%s", ImageFormatExtension(format));
    } else {
        // Three digits are a minimum, not a limit: index 7 gives layer-007 and index 1234 gives
        // layer-1234, each followed by the format's extension. Names therefore sort in layer order
        // up to index 999.
        std::snprintf(name, sizeof name, "layer-%03d%s", static_cast<int>(id), ImageFormatExtension(format));
    }
    return name;
}

// One image's file, written as its rows arrive.
class ExportConsumer final : public ImageConsumer {
public:
    // The plan is copied, but everything else is held by reference and must outlive the consumer.
    // The progress bar is a local of Exporter::Run, which drops its consumers before it returns.
    ExportConsumer(const PlannedImage& plan, const ExportOptions& options, ExportPipeline& pipeline, ProgressBar& progress,
                   Timings& timings)
        : plan_(plan), options_(options), pipeline_(pipeline), progress_(progress), timings_(timings) {}

    // Picks the pixel type the image is delivered in, or refuses it. A refusal has two causes: the
    // wanted type is not among the candidates, or the output format cannot hold the chosen one.
    std::optional<std::int32_t> Choose(std::span<const std::int32_t> candidates, std::string& refusal) override {
        const std::optional<std::int32_t> choice = ChooseType(options_.type, candidates);
        if (!choice) {
            refusal = "type " + Describe(options_.type) + " is not offered (offered: " + DescribeCandidates(candidates) + ")";
        } else if (const std::optional<std::string> unwritable = TypeUnwritable(options_.format, *choice)) {
            refusal = *unwritable;
        }
        if (!refusal.empty()) {
            // Kept as well as returned, because Finish looks at failure_ before the transfer's
            // result and so reports this precise reason instead of a general one.
            failure_ = refusal;
            return std::nullopt;
        }
        return choice;
    }

    // Takes rows strictly from 0 upwards, each exactly format.rowBytes long. The first good row
    // creates the file and the writer, and the last one hands both to the pipeline. After a
    // failure further rows are counted for the progress bar but otherwise dropped.
    void Row(const KroPixelFormat& format, std::int32_t row, const std::uint8_t* bytes, std::int32_t rowBytes) override {
        // PNG rows count once compressed, as the writer tells.
        progress_.AddRows(options_.format == ImageFormat::Png ? 0 : 1);
        if (!failure_.empty()) return;
        // handedOver_ catches rows past the end: once the last row is in, the writer has moved to
        // the pipeline and there is nothing left to write to.
        if (handedOver_ || row != nextRow_ || rowBytes != format.rowBytes || !bytes) {
            Fail("the module delivered row " + std::to_string(row) + " out of order or with a wrong length");
            return;
        }
        const TimedScope timed(timings_.writing);
        if (!writer_ && !Start(format)) return;
        std::string error;
        if (!writer_->WriteRow(bytes, error)) {
            Fail(error);
            return;
        }
        // With a height of 3, rows 0, 1 and 2 raise nextRow_ to 1, 2 and 3, and the third hands
        // the file over.
        if (++nextRow_ == format.height) Complete(format);
    }

    // After the transfer: reports the file written, or why it was not.
    bool Finish(const std::string& file, const hostkit::ImportedImage& image) {
        const std::string label = ImageLabel(plan_.id) + ": ";
        // A failed selection takes precedence over the transfer's result, since it is the earlier
        // cause.
        const KroResult outcome = image.selectResult != kKroOk ? image.selectResult : image.result;
        CountDone();
        // The order of these tests decides the message: the consumer's own failure first, then the
        // module's result, then an empty image, and last a shortfall of rows. An empty image has
        // to be recognised before completed_ is tested, because without rows it never completes,
        // and it counts as success.
        if (!failure_.empty()) return Failed(file, label + failure_);
        if (outcome != kKroOk) return Failed(file, label + ImageFailureWords(outcome));
        if (!image.format || image.format->height <= 0 || image.format->width <= 0) {
            ReportNote(file, label + "empty; nothing written", options_.quiet);
            return true;
        }
        if (!completed_) {
            return Failed(file, label + "only " + std::to_string(nextRow_) + " of " +
                                    std::to_string(image.format->height) + " rows arrived");
        }
        ++timings_.images;
        // Widened before multiplying, so that the product of a large width and height is computed
        // in 64 bits.
        timings_.pixels += static_cast<std::int64_t>(image.format->width) * image.format->height;
        if (!options_.quiet) {
            // The bar is taken off the terminal first, so that the path does not land in the
            // middle of it.
            progress_.Clear();
            std::cout << plan_.target.string() << "\n" << std::flush;
        }
        return true;
    }

private:
    // Called on the first row rather than up front, so an image that delivers no rows leaves no
    // file behind. The file comes before the writer, which writes into its stream.
    bool Start(const KroPixelFormat& format) {
        std::string error;
        file_ = OutputFile::Create(plan_.target, options_.force, error);
        if (!file_) return Fail(error);
        // The callback captures the bar and not this consumer, because the writer leaves the
        // consumer in Complete.
        ProgressBar& progress = progress_;
        writer_ = MakeImageWriter(options_.format, file_->stream(),
                                  ImageWriterOptions{.level = options_.level,
                                                     .offset = std::nullopt,
                                                     .queue = pipeline_.queue(),
                                                     .encoded = [&progress](std::int64_t rows, std::int64_t bytes) {
                                                         progress.AddEncoded(rows, bytes);
                                                     }});
        if (!writer_) return Fail("this build cannot write that format");
        if (!writer_->Start(format, error)) return Fail(error);
        return true;
    }

    // The last row is in: the pipeline finishes the file (on its own thread
    // for PNG) while the next image decodes.
    void Complete(const KroPixelFormat& format) {
        handedOver_ = true;
        // Shared pointers, because the task below is stored in a std::function, which needs a
        // copyable callable; a lambda holding a unique_ptr is not.
        std::shared_ptr<ImageWriter> writer(std::move(writer_));
        std::shared_ptr<OutputFile> file(std::move(file_));
        // Multiplied in 64 bits: 30000 rows of 120000 bytes make 3600000000, more than a signed
        // 32-bit integer holds.
        const std::uint64_t bytes = static_cast<std::uint64_t>(format.height) * static_cast<std::uint32_t>(format.rowBytes);
        pipeline_.Finish(
            bytes,
            [writer, file]() -> std::string {
                // The writer must finish first, since it may still have output for the stream;
                // only then is the file completed. An empty string means success.
                std::string error;
                if (!writer->Finish(error)) return "cannot write " + file->path().string() + ": " + error;
                if (!file->Complete(error)) return error;
                return {};
            },
            [this](const std::string& failure) {
                // completed_ is set here and nowhere else, so Finish reports a file as written
                // only once the pipeline has finished it without an error.
                if (!failure.empty()) {
                    Fail(failure);
                    return;
                }
                completed_ = true;
                CountDone();
            });
    }

    // Reached both from the pipeline's done callback and from Finish; counted_ makes the image
    // advance the bar just once, whichever comes first.
    void CountDone() {
        if (counted_) return;
        counted_ = true;
        progress_.ImageDone();
    }

    // Keeps the first reason, since later ones tend to follow from it. Returns false so that Start
    // can fail in a single statement.
    bool Fail(std::string reason) {
        if (failure_.empty()) failure_ = std::move(reason);
        // The writer goes before the file because it refers to the file's stream.
        writer_.reset();
        file_.reset();  // removes the partial file
        return false;
    }

    // Reports the failure and leaves no output behind: an unfinished file goes with file_, and a
    // finished one is removed by name.
    bool Failed(const std::string& file, const std::string& reason) {
        writer_.reset();
        file_.reset();
        if (completed_) {
            std::error_code ignored;
            std::filesystem::remove(plan_.target, ignored);  // whole rows, but the transfer failed after them
        }
        progress_.Clear();
        ReportError(file, reason);
        return false;
    }

    PlannedImage plan_;
    const ExportOptions& options_;
    ExportPipeline& pipeline_;
    ProgressBar& progress_;
    Timings& timings_;
    // Declared before writer_, so that it is destroyed after it: the writer uses this file's
    // stream.
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<ImageWriter> writer_;
    std::int32_t nextRow_ = 0;
    bool handedOver_ = false;
    bool completed_ = false;
    bool counted_ = false;
    std::string failure_;
};

// Runs the export in two passes. Plan inspects each file and settles its targets, then Export
// imports it with one consumer per image. Rows go from the module to the consumers, and finished
// files and reports go through the shared pipeline, which Run drains before the consumers are
// released. A failure is recorded in status_ and the run goes on with the next image or file.
class Exporter {
public:
    Exporter(ModuleSession& session, const ExportOptions& options)
        : session_(session), options_(options),
          pipeline_(MakeExportPipeline(options.format == ImageFormat::Png, options.jobs)) {}

    int Run() {
        std::vector<PlannedFile> plans;
        // All files are planned before any is exported, since the progress bar needs the totals of
        // the whole run.
        for (const std::string& path : options_.files) {
            if (std::optional<PlannedFile> plan = Plan(path)) plans.push_back(std::move(*plan));
        }
        std::int32_t images = 0;
        std::int64_t rows = 0;
        std::int64_t largest = 0;
        for (const PlannedFile& plan : plans) {
            for (const PlannedImage& image : plan.images) {
                ++images;
                rows += image.height;
                largest = std::max(largest, image.pixels);
            }
        }
        ProgressBar progress(stderr, !options_.quiet && StandardErrorIsTerminal() && WorthAProgressBar(images, largest),
                             rows, images);
        for (const PlannedFile& plan : plans) Export(plan, progress);
        {
            // Waiting is added to both totals, so it cancels out in ReportTimings and is not
            // charged to the module and host.
            const TimedScope timed(timings_.total), waiting(timings_.writing);
            pipeline_->Drain([&progress] { progress.Tick(); });
        }
        // Safe only after Drain: the pipeline's callbacks and reports hold plain pointers to these
        // consumers.
        consumers_.clear();
        progress.Clear();
        if (options_.timings) ReportTimings();
        return status_;
    }

private:
    void ReportTimings() const {
        const double total = Seconds(timings_.total);
        const double writing = Seconds(timings_.writing);
        // Writing happens inside the import, so it is part of the total. With 4 s in total and 1 s
        // of writing, the share is 25%, and the module and host get 3 s and 75%. A total of zero
        // gives a share of 0 instead of a division by zero.
        const double share = total > 0 ? 100.0 * writing / total : 0.0;
        std::fprintf(stderr,
                     "psd30: timings: %d images, %.2f megapixels in %.3f s: module and host %.3f s (%.0f%%), "
                     "%s encoding and writing %.3f s (%.0f%%)\n",
                     timings_.images, static_cast<double>(timings_.pixels) / 1e6, total, total - writing, 100.0 - share,
                     options_.format == ImageFormat::Png ? "PNG" : "PAM", writing, share);
    }

    void Failure(const std::string& file, const std::string& reason) {
        ReportError(file, reason);
        status_ = kExitSomeFailed;
    }

    std::optional<PlannedFile> Plan(const std::string& path) {
        const DocumentReport report = InspectDocument(session_.environment(), path, false);
        if (!report.Attached()) {
            Failure(path, report.FailureReason());
            return std::nullopt;
        }
        const std::filesystem::path folder =
            std::filesystem::path(options_.outputFolder) / std::filesystem::path(path).stem();
        // Only the stem names the folder, so a/x.psd and b/x.psd would both write to x and the
        // second is refused. Normalising the path makes different spellings of one folder compare
        // equal.
        if (!folders_.insert(folder.lexically_normal().string()).second) {
            Failure(path, "its output folder " + folder.string() + " is already used by another file of this run");
            return std::nullopt;
        }
        PlannedFile plan{path, {}};
        if (options_.composite && report.header) {
            AddImage(plan, folder, -1, report.header->width, report.header->height);
        }
        for (const std::int32_t index : LayerIndexes(report)) {
            const LayerDescription& layer = report.layers[static_cast<std::size_t>(index)];
            // A layer without bounds gets an empty rectangle, which AddImage then skips as empty.
            const KroRect bounds = layer.bounds.value_or(KroRect{0, 0, 0, 0});
            AddImage(plan, folder, index, static_cast<std::int64_t>(bounds.right) - bounds.left,
                     static_cast<std::int64_t>(bounds.bottom) - bounds.top);
        }
        // Returns before the folder is made, so a file with nothing to write leaves no empty
        // directory. Whatever emptied the plan has already been reported.
        if (plan.images.empty()) return std::nullopt;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            Failure(path, "cannot make " + folder.string() + ": " + error.message());
            return std::nullopt;
        }
        return plan;
    }

    // Chosen layers keep the order given and lose repeats: 3,1,3 becomes 3,1. In a document of 3
    // layers the index 3 is reported as missing, because they count from 0, and the other choices
    // are still exported.
    std::vector<std::int32_t> LayerIndexes(const DocumentReport& report) {
        const auto count = static_cast<std::int32_t>(report.layers.size());
        std::vector<std::int32_t> indexes;
        if (options_.layers.all) {
            for (std::int32_t i = 0; i < count; ++i) indexes.push_back(i);
            return indexes;
        }
        for (const std::int32_t index : options_.layers.indexes) {
            if (index >= count) {
                Failure(report.path, "layer " + std::to_string(index) + " does not exist (the document has " +
                                         std::to_string(count) + " layer" + (count == 1 ? "" : "s") + ")");
            } else if (std::find(indexes.begin(), indexes.end(), index) == indexes.end()) {
                indexes.push_back(index);
            }
        }
        return indexes;
    }

    void AddImage(PlannedFile& plan, const std::filesystem::path& folder, std::int32_t id, std::int64_t width,
                  std::int64_t height) {
        if (width == 0 || height == 0) {
            ReportNote(plan.path, ImageLabel(id) + ": empty; nothing written", options_.quiet);
            return;
        }
        // Negative extents are clamped to 0 for the totals, but the image stays planned.
        PlannedImage image{id, folder / TargetName(id, options_.format), std::max<std::int64_t>(height, 0),
                           std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0)};
        std::error_code ignored;
        // symlink_status does not follow links, so a link counts as existing even when its target
        // is gone.
        if (!options_.force && std::filesystem::exists(std::filesystem::symlink_status(image.target, ignored))) {
            Failure(plan.path, image.target.string() + " exists (use --force to overwrite)");
            return;
        }
        plan.images.push_back(std::move(image));
    }

    // Imports one planned file, asking for exactly the planned images and connecting each to its
    // consumer by id.
    void Export(const PlannedFile& plan, ProgressBar& progress) {
        // Consumers live until the end of the run: the pipeline reports on them later.
        std::map<std::int32_t, ExportConsumer*> consumers;
        hostkit::ImportOptions importOptions;
        importOptions.probe = false;
        importOptions.composite = false;
        importOptions.allLayers = false;
        for (const PlannedImage& image : plan.images) {
            if (image.id < 0) {
                importOptions.composite = true;
            } else {
                importOptions.layers.push_back(image.id);
            }
            consumers_.push_back(std::make_unique<ExportConsumer>(image, options_, *pipeline_, progress, timings_));
            consumers[image.id] = consumers_.back().get();
        }
        AttachConsumers(importOptions, [&](std::int32_t id) -> ImageConsumer* {
            const auto found = consumers.find(id);
            return found == consumers.end() ? nullptr : found->second;
        });
        hostkit::ImportResult result;
        {
            const TimedScope timed(timings_.total);
            result = hostkit::ImportFile(session_.environment(), plan.path, importOptions);
        }
        if (result.createResult != kKroOk || result.attachResult != kKroOk) {
            const std::string reason = DescribeDocumentFailure(result.attachResult, std::nullopt, std::nullopt);
            pipeline_->Then([this, path = plan.path, reason] { Failure(path, reason); });
            return;
        }
        for (const hostkit::ImportedImage& image : result.images) {
            const auto found = consumers.find(image.id);
            if (found == consumers.end()) continue;
            // Reported through the pipeline because the last file may still be finishing, and
            // Finish depends on completed_. The path and image are copied, since the result is
            // gone once Export returns.
            pipeline_->Then([this, consumer = found->second, path = plan.path, image] {
                if (!consumer->Finish(path, image)) status_ = kExitSomeFailed;
            });
        }
        pipeline_->Poll();
    }

    ModuleSession& session_;
    const ExportOptions& options_;
    std::unique_ptr<ExportPipeline> pipeline_;
    std::vector<std::unique_ptr<ExportConsumer>> consumers_;  // after the pipeline: its writers' tasks need it
    std::set<std::string> folders_;
    Timings timings_;
    int status_ = kExitSuccess;
};

}  // namespace

// The format is checked before the module is opened, so an unavailable one is a usage error
// whatever the module's state.
int RunExport(const ExportOptions& options, const CommonOptions& common) {
    if (!ImageFormatAvailable(options.format)) {
        ReportError("this build writes no PNG files; use --format pam");
        return kExitUsage;
    }
    std::unique_ptr<ModuleSession> session = ModuleSession::OpenOrReport(common.plugin);
    if (!session) return kExitSomeFailed;
    return Exporter(*session, options).Run();
}

}  // namespace psd30
