#include "cli/writers/PngWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cli/writers/BandBuffers.h"
#include "cli/writers/BandDeflaters.h"
#include "cli/writers/BandWorkshop.h"
#include "cli/writers/Checksums.h"
#include "cli/writers/DeflaterCache.h"
#include "cli/writers/PngChunks.h"
#include "cli/writers/PngColourChunks.h"
#include "cli/writers/PngLayout.h"

namespace psd30 {
namespace {

// Longer rows are refused (a row of a gigabyte is far past any image this tool meets).
constexpr std::size_t kMaxRowBytes = std::size_t{1} << 30;
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

// A run of rows compressed on its own. A band below the image's top holds,
// before its own rows, the row above them, which its first row filters against.
// Each row is held as PNG stores it, its filter type byte first, so that the
// band is filtered where it lies and compressed from there.
struct Band {
    std::uint32_t firstRow = 0;
    std::uint32_t rows = 0;
    std::uint32_t contextRows = 0;  // 0 or 1
    RowBytes raw;  // (contextRows + rows) stored rows, unfiltered until compressed
    DeflateBytes deflated;
    std::uint32_t adler = 1;
    std::size_t filteredBytes = 0;
    bool ok = false;
    bool compressed = false;  // ok tells how; guarded by the writer's order lock
};

// Counts the band tasks not yet done.
class PendingBands {
public:
    void Add() {
        const std::lock_guard lock(mutex_);
        ++pending_;
    }
    void Done() {
        const std::lock_guard lock(mutex_);
        --pending_;
        done_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t pending_ = 0;
};

std::uint32_t PixelsPerMetre(std::int32_t pixelsPerInch) {
    return static_cast<std::uint32_t>(std::lround(pixelsPerInch / 0.0254));
}

class PngWriter final : public ImageWriter {
public:
    PngWriter(std::FILE* stream, const ImageWriterOptions& options, const PngTuning& tuning)
        : png_(stream), options_(options), tuning_(tuning) {}
    // Band tasks refer to this writer: none may outlive it. A writer dropped
    // before Finish writes nothing more.
    ~PngWriter() override {
        {
            const std::lock_guard lock(order_);
            stopped_ = true;
        }
        pending_.Wait();
    }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool Start(const KroPixelFormat& format, std::string& error) override {
        std::optional<PngLayout> layout = PngLayout::For(format, error);
        if (!layout) return false;
        if (layout->rowBytes() > kMaxRowBytes) {
            error = "rows of " + std::to_string(layout->rowBytes()) + " bytes are too long for this PNG writer";
            return false;
        }
        layout_ = std::move(*layout);
        resolution_ = {format.xResolution, format.yResolution};
        if (!PrepareColour(error)) return false;
        ChooseFilters();
        PlanBands();
        return true;
    }

    bool WriteRow(const std::uint8_t* row, std::string& error) override {
        if (!layout_ || nextRow_ >= layout_->height()) {
            error = "more rows than the image has";
            return false;
        }
        try {
            StoreRow(row);
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            return false;
        }
        return true;
    }

    bool Finish(std::string& error) override {
        if (!layout_ || nextRow_ != layout_->height()) {
            error = "the image ended before its last row";
            return false;
        }
        pending_.Wait();  // every band is written, or the first failure recorded
        if (failure_.empty() && !png_.Chunk("IEND", {})) failure_ = std::strerror(errno);
        error = failure_;
        return failure_.empty();
    }

private:
    void ChooseFilters() {
        // Palettes and sub-byte samples do not predict; stored data gains nothing from filters.
        const bool plain = options_.level == 0 || layout_->color() == PngColor::Palette || layout_->bitDepth() < 8;
        filters_ = plain ? FilterChoice::None : tuning_.filters.value_or(FilterChoice::Adaptive);
    }

    // Bands from the image's size alone, so that the file never depends on the threads.
    void PlanBands() {
        const std::size_t stored = layout_->rowBytes() + 1;
        rowsPerBand_ = static_cast<std::uint32_t>(
            std::clamp<std::size_t>(tuning_.bandBytes / stored, 1, layout_->height()));
        bandCount_ = (layout_->height() + rowsPerBand_ - 1) / rowsPerBand_;
        bands_.push_back(MakeBand(0));
        filling_ = &bands_.back();
    }

    Band MakeBand(std::uint32_t index) const {
        Band band;
        band.firstRow = index * rowsPerBand_;
        band.rows = std::min(rowsPerBand_, layout_->height() - band.firstRow);
        band.contextRows = band.firstRow > 0 ? 1 : 0;
        return band;
    }

    // Of the bands made and not yet written (bands_ holds those alone, so that
    // an image of any height costs only its bands in flight); order_ held.
    Band& KeptBand(std::size_t index) { return bands_[index - nextToWrite_]; }

    void StoreRow(const std::uint8_t* row) {
        const std::size_t index = nextRow_ / rowsPerBand_;
        Band& band = *filling_;  // neither compressed nor written while it fills
        const std::size_t stored = layout_->rowBytes() + 1;
        if (band.raw.empty()) band.raw = TakeRows((band.contextRows + band.rows) * stored);
        const std::size_t at = band.contextRows + (nextRow_ - band.firstRow);
        layout_->ConvertRow(row, band.raw.data() + at * stored + 1);
        if (++nextRow_ < band.firstRow + band.rows) return;
        // The place is taken before the next band's rows are: a writer waiting
        // for one holds no more than the band it has filled.
        if (options_.workshop) options_.workshop->TakeBandPlace();
        if (index + 1 < bandCount_) {
            // The next band's context rows are copied before this band's task may free its rows.
            Band* next = nullptr;
            {
                const std::lock_guard lock(order_);
                bands_.push_back(MakeBand(static_cast<std::uint32_t>(index + 1)));
                next = &bands_.back();
            }
            next->raw = TakeRows((next->contextRows + next->rows) * stored);
            std::memcpy(next->raw.data(), band.raw.data() + band.raw.size() - next->contextRows * stored,
                        next->contextRows * stored);
            filling_ = next;
        }
        Submit(index);
    }

    // With a workshop, the band has waited for a place among the bands in
    // flight of every image it serves, so that memory stays bounded however
    // many images are delivered at once.
    void Submit(std::size_t index) {
        pending_.Add();
        if (options_.workshop) {
            options_.workshop->pool().Submit([this, index] { EncodeBand(index); });
        } else {
            EncodeBand(index);
        }
    }

    DeflaterCache& deflaters() { return options_.workshop ? options_.workshop->deflaters() : ownDeflaters_; }
    BandBuffers& buffers() { return options_.workshop ? options_.workshop->buffers() : ownBuffers_; }

    RowBytes TakeRows(std::size_t bytes) {
        RowBytes rows = buffers().idle.Take(bytes);
        ResizeUnwritten(rows, bytes);
        return rows;
    }

    void EncodeBand(std::size_t index) {
        Band& band = [&]() -> Band& {
            const std::lock_guard lock(order_);
            return KeptBand(index);  // kept until this task has marked it compressed
        }();
        if (!stopped_) {  // after a failure the file is lost: its later bands need no work
            try {
                band.ok = CompressBand(band, index + 1 == bandCount_);
                if (band.ok && options_.encoded) {
                    options_.encoded(band.rows, static_cast<std::int64_t>(band.deflated.size()));
                }
            } catch (const std::bad_alloc&) {
                band.ok = false;
            }
        }
        buffers().idle.Give(std::exchange(band.raw, RowBytes()));
        Compressed(index);
        pending_.Done();
    }

    // The band is compressed (or failed): this thread writes it, and the bands
    // after it that are ready, unless another thread is writing already, which
    // then finds them. Bands reach the file in order, whichever finishes first.
    // A band keeps its place in flight until written, so that deflate data
    // waiting behind a slower band counts among the bands in flight too.
    void Compressed(std::size_t index) {
        std::unique_lock lock(order_);
        KeptBand(index).compressed = true;
        if (writing_) return;
        writing_ = true;
        while (!bands_.empty() && bands_.front().compressed) {
            Band& band = bands_.front();
            const std::size_t next = nextToWrite_;
            const bool write = !stopped_;  // neither dropped nor failed
            lock.unlock();
            if (write) WriteBand(band, next);
            buffers().idle.Give(std::exchange(band.deflated, DeflateBytes()));
            if (options_.workshop) options_.workshop->GiveBandPlace();
            lock.lock();
            if (!failure_.empty()) stopped_ = true;
            bands_.pop_front();
            ++nextToWrite_;
        }
        writing_ = false;
    }

    // Only the one thread that writes at the time touches failure_ and the stream.
    void WriteBand(const Band& band, std::size_t index) {
        if (!band.ok) {
            failure_ = "out of memory while compressing";
        } else if ((index == 0 && !WriteHead()) || !WriteImageData(band, index)) {
            failure_ = std::strerror(errno);
        }
    }

    bool CompressBand(Band& band, bool last) {
        DeflaterCache::Lease workspace = deflaters().Acquire(options_.level);
        if (!workspace->deflater) return false;
        const std::size_t rowBytes = layout_->rowBytes();
        const std::size_t stored = rowBytes + 1;
        workspace->filtered.resize(stored);
        workspace->scratch.resize(stored);
        // Bottom up, so that the row above the one filtered is still as delivered
        // (the next band copied its context row before this one was submitted).
        for (std::size_t i = band.rows; i-- > 0;) {
            const std::size_t held = band.contextRows + i;  // the row's place among the band's rows
            std::uint8_t* slot = band.raw.data() + held * stored;
            const std::span<const std::uint8_t> row(slot + 1, rowBytes);
            const std::span<const std::uint8_t> above =
                held == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(slot + 1 - stored, rowBytes);
            FilterRowBy(filters_, above, row, layout_->filterStride(), workspace->filtered.data(), workspace->scratch);
            std::memcpy(slot, workspace->filtered.data(), stored);
        }
        const std::span<const std::uint8_t> filtered(band.raw.data() + band.contextRows * stored, band.rows * stored);
        band.adler = Adler32(1, filtered);
        band.filteredBytes = filtered.size();
        band.deflated = buffers().idle.Take(filtered.size());
        return workspace->deflater->Compress(filtered, last, band.deflated) && !band.deflated.empty();
    }

    // The chunks before the image data.
    bool WriteHead() {
        PngChunkWriter& png = png_;
        if (!png.Signature() || !png.Chunk("IHDR", {Header()}) || !WriteColour()) return false;
        if (!layout_->palette().empty()) {
            const auto& palette = layout_->palette();
            const std::span<const std::uint8_t> entries(palette.front().data(), palette.size() * 3);
            if (!png.Chunk("PLTE", {entries})) return false;
        }
        if (resolution_.first > 0 && resolution_.second > 0) {
            std::vector<std::uint8_t> phys;
            AppendUInt32(phys, PixelsPerMetre(resolution_.first));
            AppendUInt32(phys, PixelsPerMetre(resolution_.second));
            phys.push_back(1);  // metres
            if (!png.Chunk("pHYs", {phys})) return false;
        }
        if (options_.offset) {
            std::vector<std::uint8_t> offset;
            AppendUInt32(offset, static_cast<std::uint32_t>(options_.offset->x));
            AppendUInt32(offset, static_cast<std::uint32_t>(options_.offset->y));
            offset.push_back(0);  // pixels
            if (!png.Chunk("oFFs", {offset})) return false;
        }
        return true;
    }

    // What the colours mean: the document's profile where it fits the image,
    // or sRGB for converted pixels; prepared here, where a refused block can
    // be told, and written before the palette and the image data.
    bool PrepareColour(std::string& error) {
        const ImageColour& colour = options_.colour;
        try {
            if (colour.kind == ImageColour::Kind::Srgb) {
                colourChunk_ = ColourChunk{"sRGB", SrgbChunkData()};
            } else if (colour.kind == ImageColour::Kind::Profile && colour.profile) {
                const bool gray = layout_->color() == PngColor::Gray || layout_->color() == PngColor::GrayAlpha;
                if (std::optional<std::vector<std::uint8_t>> iccp = IccpChunkData(*colour.profile, gray)) {
                    colourChunk_ = ColourChunk{"iCCP", std::move(*iccp)};
                }
            }
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            return false;
        }
        return true;
    }

    bool WriteColour() {
        return !colourChunk_ || png_.Chunk(colourChunk_->type, {colourChunk_->data});
    }

    std::vector<std::uint8_t> Header() const {
        std::vector<std::uint8_t> header;
        AppendUInt32(header, layout_->width());
        AppendUInt32(header, layout_->height());
        header.push_back(static_cast<std::uint8_t>(layout_->bitDepth()));
        header.push_back(static_cast<std::uint8_t>(layout_->color()));
        header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filtering, no interlace
        return header;
    }

    // One band's part of the zlib stream, in IDAT chunks of at most kIdatBytes
    // of deflate data: the stream's header before the first band, the Adler-32
    // of all the filtered rows after the last.
    bool WriteImageData(const Band& band, std::size_t b) {
        adler_ = b == 0 ? band.adler : CombineAdler32(adler_, band.adler, band.filteredBytes);
        const std::array<std::uint8_t, 2> zlibHeader = ZlibHeader(options_.level);
        const bool lastBand = b + 1 == bandCount_;
        std::vector<std::uint8_t> trailer;
        if (lastBand) AppendUInt32(trailer, adler_);
        const std::span<const std::uint8_t> data = band.deflated;
        for (std::size_t at = 0; at < data.size(); at += kIdatBytes) {
            const std::span<const std::uint8_t> piece = data.subspan(at, std::min(kIdatBytes, data.size() - at));
            const bool first = b == 0 && at == 0;
            const bool last = lastBand && at + piece.size() == data.size();
            const std::span<const std::uint8_t> head = first ? std::span<const std::uint8_t>(zlibHeader)
                                                             : std::span<const std::uint8_t>();
            const std::span<const std::uint8_t> tail = last ? std::span<const std::uint8_t>(trailer)
                                                            : std::span<const std::uint8_t>();
            if (!png_.Chunk("IDAT", {head, piece, tail})) return false;
        }
        return true;
    }

    PngChunkWriter png_;
    ImageWriterOptions options_;
    PngTuning tuning_;
    std::optional<PngLayout> layout_;
    std::pair<std::int32_t, std::int32_t> resolution_{};
    struct ColourChunk {
        char type[5];
        std::vector<std::uint8_t> data;
    };
    std::optional<ColourChunk> colourChunk_;
    FilterChoice filters_ = FilterChoice::Adaptive;
    std::uint32_t rowsPerBand_ = 1;
    std::size_t bandCount_ = 0;
    std::deque<Band> bands_;  // made and not yet written, the first band nextToWrite_; guarded by order_
    Band* filling_ = nullptr;  // the band the rows go to
    std::uint32_t nextRow_ = 0;
    DeflaterCache ownDeflaters_;
    BandBuffers ownBuffers_;
    std::mutex order_;
    std::size_t nextToWrite_ = 0;
    bool writing_ = false;
    std::atomic<bool> stopped_ = false;  // dropped, or a band failed: nothing more is written
    std::string failure_;
    std::uint32_t adler_ = 1;
    PendingBands pending_;
};

}  // namespace

bool PngAvailable() { return true; }

std::unique_ptr<ImageWriter> MakePngWriter(std::FILE* stream, const ImageWriterOptions& options, const PngTuning& tuning) {
    return std::make_unique<PngWriter>(stream, options, tuning);
}

}  // namespace psd30
