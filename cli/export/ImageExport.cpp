/*
 * Takes one image from type choice to finished file. Choose settles the pixel type, the first Row
 * opens the output, and each row then passes through the optional canvas placement to the writer.
 * After the last row the writer and file move to the pipeline, whose report sets completed_ or
 * failure_. Finish turns that state into the outcome, so it must run after the pipeline's report.
 * The first failure recorded is the one told, and it makes later rows be ignored.
 */
#include "cli/export/ImageExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "cli/export/PixelTypes.h"

namespace psd30 {

std::string ImageLabel(std::int32_t id) { return id < 0 ? "composite" : "layer " + std::to_string(id); }

bool ImageOutput::Start(const KroPixelFormat& format, std::optional<ImageOffset> offset, ExportPipeline& pipeline,
                        ProgressBar& progress, std::string& error) {
    std::FILE* stream = stdout;
    // With an empty target file_ stays null, which the later steps read as standard output.
    if (!plan_.target.empty()) {
        file_ = OutputFile::Create(plan_.target, options_.force, error);
        if (!file_) return false;
        stream = file_->stream();
    }
    writer_ = MakeImageWriter(options_.format, stream,
                              ImageWriterOptions{.level = options_.level,
                                                 .offset = offset,
                                                 .workshop = pipeline.workshop(),
                                                 .encoded = [&progress](std::int64_t rows, std::int64_t bytes) {
                                                     progress.AddEncoded(rows, bytes);
                                                 },
                                                 .colour = ColourOfImage(plan_.colour, format.pixelType)});
    if (!writer_) {
        error = "this build cannot write that format";
        return false;
    }
    return writer_->Start(format, error);
}

// Returns false in every case, so that WriteRow can chain it after a failed write and still report
// failure. The writer's own words stay unless the stream has its error flag set; errno is read
// first because later calls may change it.
bool ImageOutput::StreamFault(std::string& error) const {
    const int code = errno;
    std::FILE* stream = file_ ? file_->stream() : stdout;
    if (stream && std::ferror(stream) && code != 0) {
        error = "cannot write " + (plan_.target.empty() ? std::string("to standard output") : plan_.target.string()) +
                ": " + std::strerror(code);
    }
    return false;
}

void ImageOutput::HandOver(ExportPipeline& pipeline, std::function<void(const std::string&)> done) {
    // Shared pointers because std::function needs a copyable callable, which a captured unique_ptr
    // would prevent. The move also empties the members, so a later Abandon cannot touch a file
    // already handed over.
    std::shared_ptr<ImageWriter> writer(std::move(writer_));
    std::shared_ptr<OutputFile> file(std::move(file_));
    const std::string where = plan_.target.empty() ? std::string("to standard output") : plan_.target.string();
    pipeline.Finish(
        [writer, file, where]() -> std::string {
            std::string error;
            if (!writer->Finish(error)) return "cannot write " + where + ": " + error;
            // Standard output is flushed but left open; a real file is put in place only once the
            // writer has ended without error.
            if (!file) return std::fflush(stdout) == 0 ? std::string() : "cannot write " + where;
            return file->Complete(error) ? std::string() : error;
        },
        std::move(done));
}

void ImageOutput::Abandon() {
    writer_.reset();
    file_.reset();
}

// output_ keeps a reference to its plan, so it is bound to this object's copy in plan_, not to the
// argument.
ExportConsumer::ExportConsumer(const PlannedImage& plan, const ExportOptions& options, std::optional<KroRect> canvas,
                               ExportPipeline& pipeline, ProgressBar& progress, Timings& timings)
    : plan_(plan),
      options_(options),
      pipeline_(pipeline),
      progress_(progress),
      timings_(timings),
      output_(plan_, options_) {
    if (canvas && plan_.bounds && plan_.id >= 0) {
        placement_.emplace(plan_.bounds->left, plan_.bounds->top, canvas->right - canvas->left,
                           canvas->bottom - canvas->top);
    }
}

std::optional<std::int32_t> ExportConsumer::Choose(std::span<const std::int32_t> candidates, std::string& refusal) {
    const std::optional<std::int32_t> choice = ChooseType(options_.type, candidates);
    if (!choice) {
        refusal =
            "type " + Describe(options_.type) + " is not offered (offered: " + DescribeCandidates(candidates) + ")";
    } else if (const std::optional<std::string> unwritable = TypeUnwritable(options_.format, *choice)) {
        refusal = *unwritable;
    }
    // Tests the refusal, not the choice: a type that is offered but that the format cannot store
    // still has a choice set.
    if (!refusal.empty()) {
        failure_ = refusal;
        return std::nullopt;
    }
    // The module decodes the whole image before its first row: time to make
    // the memory for its rows ready (at three bytes a pixel, the least a large
    // image takes).
    pipeline_.PrepareForImage(static_cast<std::uint64_t>(plan_.pixels) * 3);
    return choice;
}

void ExportConsumer::Row(const KroPixelFormat& format, std::int32_t row, const std::uint8_t* bytes,
                         std::int32_t rowBytes) {
    if (!failure_.empty()) return;
    // Rows must come once each, from 0 upwards. After rows 0 and 1, nextRow_ is 2, so a repeated
    // row 1 or an early row 3 fails the image, as does any row after the hand-over.
    if (handedOver_ || row != nextRow_ || rowBytes != format.rowBytes || !bytes) {
        Fail("the module delivered row " + std::to_string(row) + " out of order or with a wrong length");
        return;
    }
    const TimedScope timed(writing_);
    if (!started_ && !Start(format)) return;
    const bool placed =
        placement_ ? placement_->Place(bytes, [this](const std::uint8_t* r) { return Emit(r); }) : Emit(bytes);
    if (!placed) return;
    // Counts the module's rows, not the canvas's: a layer 200 rows high completes after row 199
    // even when its canvas has 600.
    if (++nextRow_ == format.height) Complete();
}

bool ExportConsumer::Start(const KroPixelFormat& format) {
    started_ = true;
    std::string error;
    KroPixelFormat written = format;
    std::optional<ImageOffset> offset;
    if (placement_) {
        const std::optional<KroPixelFormat> canvas = placement_->Start(format, error);
        if (!canvas) return Fail(error);
        // The writer must expect canvas-sized rows, since those are what Emit receives. No offset
        // is passed then, as the pixels already stand at their place.
        written = *canvas;
    } else if (plan_.bounds && plan_.id >= 0) {
        offset = ImageOffset{plan_.bounds->left, plan_.bounds->top};
    }
    if (!output_.Start(written, offset, pipeline_, progress_, error)) return Fail(error);
    return true;
}

bool ExportConsumer::Emit(const std::uint8_t* row) {
    // Counted once handed on; PNG rows once more compressed, as the writer tells.
    progress_.AddRows(1);
    std::string error;
    return output_.WriteRow(row, error) || Fail(error);
}

// The last row is in: the pipeline finishes the file (on its own thread for
// PNG) while the next image decodes.
void ExportConsumer::Complete() {
    // Rows the placement still owes go out before the hand-over, which leaves output_ without a
    // writer for Emit to use.
    if (placement_ && !placement_->Finish([this](const std::uint8_t* r) { return Emit(r); })) return;
    handedOver_ = true;
    // The callback captures this, so the consumer must live until the pipeline has run it.
    output_.HandOver(pipeline_, [this](const std::string& failure) {
        if (!failure.empty()) {
            Fail(failure);
            return;
        }
        completed_ = true;
        CountDone();
    });
}

void ExportConsumer::CountDone() {
    // Reached from both the pipeline's report and Finish; the flag lets the progress bar advance
    // once per image.
    if (counted_) return;
    counted_ = true;
    progress_.ImageDone();
}

// Keeps the earliest reason, as later ones tend to be its consequences. Returning false lets
// callers fail and return in one statement.
bool ExportConsumer::Fail(std::string reason) {
    if (failure_.empty()) failure_ = std::move(reason);
    output_.Abandon();
    return false;
}

ImageOutcome ExportConsumer::Finish(const hostkit::ImportedImage& image,
                                    const std::function<std::string(std::int32_t id, KroResult)>& explain) {
    ImageOutcome outcome;
    timings_.writing += std::exchange(writing_, {});
    // A failed selection takes precedence over the transfer's own result.
    const KroResult result = image.selectResult != kKroOk ? image.selectResult : image.result;
    CountDone();
    output_.Abandon();
    if (image.format) outcome.pixelType = image.format->pixelType;
    // A reason recorded here, such as a refused type, is more exact than the module's result, so
    // explain is asked only without one.
    if (failure_.empty() && result != kKroOk) failure_ = explain(plan_.id, result);
    // Neither written nor failed: the file is created with the first row, so an image without rows
    // leaves none.
    if (failure_.empty() && (!image.format || image.format->height <= 0 || image.format->width <= 0)) {
        return outcome;  // empty: nothing to write
    }
    // Catches a transfer that reports success but stops early: if rows 0 to 249 of 600 came, the
    // failure reads "only 250 of 600 rows arrived".
    if (failure_.empty() && !completed_) {
        failure_ = "only " + std::to_string(nextRow_) + " of " + std::to_string(image.format->height) + " rows arrived";
    }
    if (!failure_.empty()) {
        if (completed_ && !plan_.target.empty()) {
            std::error_code ignored;
            std::filesystem::remove(plan_.target, ignored);  // whole rows, but the transfer failed after them
        }
        outcome.failed = true;
        outcome.failure = failure_;
        return outcome;
    }
    ++timings_.images;
    timings_.pixels += static_cast<std::int64_t>(image.format->width) * image.format->height;
    outcome.written = true;
    return outcome;
}

}  // namespace psd30
