// One image of an export: its pixel type chosen, its rows placed (on the
// canvas with --canvas) and handed to its file, and its outcome told.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/export/CanvasPlacement.h"
#include "cli/export/DocumentColour.h"
#include "cli/export/ExportOptions.h"
#include "cli/export/ExportPipeline.h"
#include "cli/export/ImageConsumer.h"
#include "cli/export/ProgressBar.h"
#include "cli/output/OutputFile.h"
#include "cli/writers/ImageWriter.h"
#include "hostkit/Import.h"

namespace psd30 {

struct PlannedImage {
    std::int32_t id = -1;  // -1 the composite, else the layer index
    std::string fileName;
    std::filesystem::path target;   // empty: standard output
    std::optional<KroRect> bounds;  // a layer's place on the canvas
    std::int64_t height = 0;  // rows of the image written
    std::int64_t pixels = 0;
    DocumentColour colour;  // the document's, which each of its images states alike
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
    ~TimedScope() { total_ += Timings::Clock::now() - start_; }
    TimedScope(const TimedScope&) = delete;
    TimedScope& operator=(const TimedScope&) = delete;

private:
    Timings::Clock::duration& total_;
    Timings::Clock::time_point start_;
};

// THE point where a finished image's rows go to the file writer: the file
// (made safely, or standard output) and its writer, fed one final row at a
// time, then handed to the export pipeline, which finishes it (on its own
// threads for PNG) while the next image decodes.
class ImageOutput {
public:
    ImageOutput(const PlannedImage& plan, const ExportOptions& options) : plan_(plan), options_(options) {}
    bool Start(const KroPixelFormat& format, std::optional<ImageOffset> offset, ExportPipeline& pipeline,
               ProgressBar& progress, std::string& error);
    bool WriteRow(const std::uint8_t* row, std::string& error) {
        return writer_->WriteRow(row, error) || StreamFault(error);
    }
    // After the last row: the pipeline ends the image and puts the file in
    // place; done(failure in words, empty when written) runs on this thread later.
    void HandOver(ExportPipeline& pipeline, std::function<void(const std::string&)> done);
    // Drops what was written (a partial file is removed).
    void Abandon();

private:
    // A writer's failure that lies in the file: its words replaced by the system's ("No space left on device").
    bool StreamFault(std::string& error) const;

    const PlannedImage& plan_;
    const ExportOptions& options_;
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<ImageWriter> writer_;
};

// What became of an image, for the messages, the summary and layers.json.
struct ImageOutcome {
    bool written = false;
    bool failed = false;
    std::optional<std::int32_t> pixelType;
    std::string failure;  // in words
};

class ExportConsumer final : public ImageConsumer {
public:
    // canvas: the document's width and height, for --canvas layers.
    ExportConsumer(const PlannedImage& plan, const ExportOptions& options, std::optional<KroRect> canvas,
                   ExportPipeline& pipeline, ProgressBar& progress, Timings& timings);

    std::optional<std::int32_t> Choose(std::span<const std::int32_t> candidates, std::string& refusal) override;
    void Row(const KroPixelFormat& format, std::int32_t row, const std::uint8_t* bytes, std::int32_t rowBytes) override;

    // After the transfer: the outcome, with the failure in words (explain
    // turns a module result into words for this image).
    ImageOutcome Finish(const hostkit::ImportedImage& image,
                        const std::function<std::string(std::int32_t id, KroResult)>& explain);
    const PlannedImage& plan() const { return plan_; }
    // Runs step (handing the image over, say) on the decoding thread, its time counted as writing.
    void WhileWriting(const std::function<void()>& step) {
        const TimedScope timed(writing_);
        step();
    }

private:
    bool Start(const KroPixelFormat& format);
    bool Emit(const std::uint8_t* row);
    void Complete();
    void CountDone();
    bool Fail(std::string reason);

    PlannedImage plan_;
    const ExportOptions& options_;
    ExportPipeline& pipeline_;
    ProgressBar& progress_;
    Timings& timings_;
    Timings::Clock::duration writing_{};  // this image's share, added to timings_ on the reporting thread
    ImageOutput output_;
    std::optional<CanvasPlacement> placement_;
    bool started_ = false;
    std::int32_t nextRow_ = 0;
    bool handedOver_ = false;
    bool completed_ = false;
    bool counted_ = false;
    std::string failure_;
};

// "composite", "layer 3".
std::string ImageLabel(std::int32_t id);

}  // namespace psd30
