// The PNG encoder on its own, on photo-like rows held in memory: the row
// filters, whole PNG files per level and filter choice on one thread, the band
// back-ends (the run-length encoder, ISA-L with sync flushes, libdeflate with
// its final block reopened) per level and band size, and one large image's
// bands over several threads. Each reports megabytes of rows per second and
// the size of the output against the rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDocuments.h"
#include "cli/deflate/RunLengthDeflate.h"
#include "cli/writers/BandDeflaters.h"
#include "cli/writers/BandWorkshop.h"
#include "cli/writers/PngFilters.h"
#include "cli/writers/PngWriter.h"
#include "host/KroRecords.h"

namespace bench {
namespace {

constexpr std::int32_t kWidth = 4096;
constexpr std::int32_t kHeight = 1024;

struct Raster {
    KroPixelFormat format{};
    Bytes rows;
};

// Interleaved rows of photo-like planes: RGB, or RGBA with a shape's transparency.
Raster MakeRaster(std::int32_t width, std::int32_t height, bool alpha) {
    std::vector<Plane> planes;
    for (std::uint32_t c = 0; c < 3; ++c) planes.push_back(PhotoPlane(width, height, 61 + c));
    if (alpha) planes.push_back(ShapePlane(width, height, 64));
    Raster raster;
    const auto components = static_cast<std::int16_t>(planes.size());
    raster.format.width = width;
    raster.format.height = height;
    raster.format.rowBytes = width * components;
    raster.format.pixelType = alpha ? kPixelType_RGBA32 : kPixelType_RGB24;
    raster.format.componentsPerPixel = components;
    raster.format.bitsPerComponent = 8;
    raster.format.xResolution = raster.format.yResolution = 72;
    raster.rows.resize(static_cast<std::size_t>(raster.format.rowBytes) * height);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        for (std::size_t c = 0; c < planes.size(); ++c) raster.rows[i * planes.size() + c] = planes[c].samples[i];
    }
    return raster;
}

const Raster& Rgb() {
    static const Raster raster = MakeRaster(kWidth, kHeight, false);
    return raster;
}
const Raster& Rgba() {
    static const Raster raster = MakeRaster(kWidth, kHeight, true);
    return raster;
}
const Raster& LargeRgb() {
    static const Raster raster = MakeRaster(8000, 4000, false);
    return raster;
}

// Rows filtered as the writer files them (adaptive choice), the input of the band back-ends.
const Bytes& FilteredRgb() {
    static const Bytes filtered = [] {
        const Raster& raster = Rgb();
        const std::size_t rowBytes = static_cast<std::size_t>(raster.format.rowBytes);
        Bytes out((rowBytes + 1) * kHeight);
        Bytes scratch(rowBytes + 1);
        for (std::size_t y = 0; y < kHeight; ++y) {
            const std::span<const std::uint8_t> row(raster.rows.data() + y * rowBytes, rowBytes);
            const std::span<const std::uint8_t> above = y ? std::span<const std::uint8_t>(row.data() - rowBytes, rowBytes)
                                                          : std::span<const std::uint8_t>();
            psd30::FilterRowBy(psd30::FilterChoice::Adaptive, above, row, 3, out.data() + y * (rowBytes + 1), scratch);
        }
        return out;
    }();
    return filtered;
}

// Bytes a PNG writer produced, in memory.
class MemoryFile {
public:
    MemoryFile() : stream_(open_memstream(&data_, &size_)) {}
    ~MemoryFile() {
        if (stream_) std::fclose(stream_);
        std::free(data_);
    }
    std::FILE* stream() const { return stream_; }
    std::size_t Size() {
        std::fflush(stream_);
        return size_;
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

void Report(benchmark::State& state, std::size_t inputBytes, std::size_t outputBytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * inputBytes));
    state.counters["ratio"] = static_cast<double>(outputBytes) / static_cast<double>(inputBytes);
}

std::size_t WritePng(const Raster& raster, int level, const psd30::PngTuning& tuning, psd30::BandWorkshop* workshop) {
    MemoryFile file;
    std::unique_ptr<psd30::ImageWriter> writer =
        psd30::MakePngWriter(file.stream(), psd30::ImageWriterOptions{.level = level, .offset = {}, .workshop = workshop, .encoded = {}, .colour = {}},
                             tuning);
    std::string error;
    bool ok = writer->Start(raster.format, error);
    const std::size_t rowBytes = static_cast<std::size_t>(raster.format.rowBytes);
    for (std::int32_t y = 0; ok && y < raster.format.height; ++y) ok = writer->WriteRow(raster.rows.data() + y * rowBytes, error);
    if (!ok || !writer->Finish(error)) return 0;
    return file.Size();
}

void BM_Filter(benchmark::State& state, psd30::FilterChoice choice) {
    const Raster& raster = Rgb();
    const std::size_t rowBytes = static_cast<std::size_t>(raster.format.rowBytes);
    Bytes out(rowBytes + 1), scratch(rowBytes + 1);
    for (auto _ : state) {
        for (std::size_t y = 1; y < kHeight; ++y) {
            const std::span<const std::uint8_t> row(raster.rows.data() + y * rowBytes, rowBytes);
            psd30::FilterRowBy(choice, std::span<const std::uint8_t>(row.data() - rowBytes, rowBytes), row, 3, out.data(), scratch);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rowBytes * (kHeight - 1)));
}
BENCHMARK_CAPTURE(BM_Filter, None, psd30::FilterChoice::None);
BENCHMARK_CAPTURE(BM_Filter, Up, psd30::FilterChoice::Up);
BENCHMARK_CAPTURE(BM_Filter, Paeth, psd30::FilterChoice::Paeth);
BENCHMARK_CAPTURE(BM_Filter, Adaptive, psd30::FilterChoice::Adaptive);

// Whole files on one thread: argument 0 the PNG level, 1 the filter choice.
void BM_PngFile(benchmark::State& state, const Raster& (*raster)()) {
    const int level = static_cast<int>(state.range(0));
    const auto filters = static_cast<psd30::FilterChoice>(state.range(1));
    raster();  // made before the clock starts
    std::size_t size = 0;
    for (auto _ : state) size = WritePng(raster(), level, psd30::PngTuning{.filters = filters}, nullptr);
    if (size == 0) return state.SkipWithError("encoding failed");
    Report(state, raster().rows.size(), size);
}
void PngFileArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"level", "filter"});
    for (int level = 0; level <= 9; ++level) b->Args({level, static_cast<int>(psd30::FilterChoice::Adaptive)});
    for (const int level : {1, 3, 6}) {
        for (const auto filter : {psd30::FilterChoice::None, psd30::FilterChoice::Up, psd30::FilterChoice::Paeth}) {
            b->Args({level, static_cast<int>(filter)});
        }
    }
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_PngFile, Rgb, Rgb)->Apply(PngFileArguments);
BENCHMARK_CAPTURE(BM_PngFile, RgbaLayer, Rgba)->Apply(PngFileArguments);

// The band back-ends on filtered rows: argument 0 the back-end's own level, 1
// the band size in KiB (0: the whole image as one band).
enum class BackEnd { RunLength, Isal, Libdeflate };

void BM_Bands(benchmark::State& state, BackEnd backEnd) {
    const int level = static_cast<int>(state.range(0));
    const std::size_t bandBytes = static_cast<std::size_t>(state.range(1)) * 1024;
    std::unique_ptr<psd30::BandDeflater> deflater = backEnd == BackEnd::Libdeflate ? psd30::MakeLibdeflateBandDeflater(level)
                                                    : backEnd == BackEnd::Isal    ? psd30::MakeIsalBandDeflater(level)
                                                                                  : psd30::MakeRunLengthBandDeflater();
    const Bytes& filtered = FilteredRgb();
    const std::span<const std::uint8_t> all(filtered);
    const std::size_t step = bandBytes ? bandBytes : all.size();
    psd30::UninitialisedBytes out;
    for (auto _ : state) {
        out.clear();
        for (std::size_t at = 0; at < all.size(); at += step) {
            const std::size_t n = std::min(step, all.size() - at);
            if (!deflater->Compress(all.subspan(at, n), at + n == all.size(), out)) {
                return state.SkipWithError("compression failed");
            }
        }
    }
    Report(state, all.size(), out.size());
}
void BandArguments(benchmark::internal::Benchmark* b, std::initializer_list<int> levels) {
    b->ArgNames({"level", "band_KiB"});
    for (const int level : levels) {
        for (const int kib : {0, 512, 2048, 8192}) b->Args({level, kib});
    }
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Bands, RunLength, BackEnd::RunLength)->Apply([](auto* b) { BandArguments(b, {1}); });
BENCHMARK_CAPTURE(BM_Bands, Isal, BackEnd::Isal)->Apply([](auto* b) { BandArguments(b, {1, 3}); });
BENCHMARK_CAPTURE(BM_Bands, Libdeflate, BackEnd::Libdeflate)->Apply([](auto* b) { BandArguments(b, {4, 6, 9}); });

// One 8000 x 4000 RGB image through the writer with its bands on N threads
// (argument 0), at the default level; wall-clock time.
void BM_LargeImageThreads(benchmark::State& state) {
    psd30::BandWorkshop workshop(static_cast<std::size_t>(state.range(0)));
    LargeRgb();  // made before the clock starts
    std::size_t size = 0;
    for (auto _ : state) size = WritePng(LargeRgb(), 1, {}, &workshop);
    if (size == 0) return state.SkipWithError("encoding failed");
    Report(state, LargeRgb().rows.size(), size);
}
BENCHMARK(BM_LargeImageThreads)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
