// The composite of generated RGB PackBits documents (tests/support/LargeDocument.h)
// from 1000 x 1000 to 40000 x 40000 through the later module, as a host that
// consumes rows as they come: what a megapixel costs should not depend on the
// image's size. The receptor keeps nothing, so the figures are the module's
// (parse, decode, interleave, delivery) and the memory is what it holds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/BenchDocuments.h"
#include "bench/BenchSupport.h"
#include "bench/FixedTypeReceptor.h"
#include "bench/ModuleSession.h"
#include "host/KroIdentifiers.h"
#include "host/KroInterfaces.h"
#include "host/KroRecords.h"
#include "tests/support/LargeDocument.h"

namespace bench {
namespace {

// Takes RGB and lets every row go, checking only that they come in order.
class DiscardingReceptor final : public FixedTypeReceptor {
public:
    DiscardingReceptor() : FixedTypeReceptor(kPixelType_RGB24) {}

    KroResult KRO_CALL SetFormat(KroPixelFormat* format) override {
        if (!format) return kKroErr_BadArgument;
        format_ = *format;
        nextRow_ = 0;
        return kKroOk;
    }
    KroResult KRO_CALL PutRow(std::int32_t row, const void* address, std::int32_t rowBytes) override {
        if (row != nextRow_ || !address || rowBytes != format_.rowBytes) return kKroErr_BadArgument;
        ++nextRow_;
        return kKroOk;
    }
    KroResult KRO_CALL End() override { return nextRow_ == format_.height ? kKroOk : kKroErr_BadArgument; }

private:
    KroPixelFormat format_{};
    std::int32_t nextRow_ = 0;
};

// The generated document's bytes (tens of MB at the largest), by way of a
// temporary file, as the generator writes files.
Bytes GeneratedDocument(std::int32_t side, std::string& error) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ps30-bench-generated-" + std::to_string(side) + ".psb");
    const psdtest::LargeDocumentShape shape{psdtest::Version::Psb, side, side};
    if (!psdtest::WriteLargeDocument(path.string(), shape, error)) return {};
    std::ifstream file(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    if (bytes.empty()) error = "cannot read back " + path.string();
    return bytes;
}

// The composite of `document` (side x side) through the later module, per megapixel.
void MeasureComposite(benchmark::State& state, const Bytes& document, std::int32_t side) {
    ModuleSession session(ModuleSession::Module::PSD);
    if (!session.Ok()) return state.SkipWithError(session.Error().c_str());
    if (session.Attach(document) != kKroOk) return state.SkipWithError("SetDataObject failed");
    if (session.Select(ModuleSession::kCompositeImage) != kKroOk) return state.SkipWithError("SelectLayer failed");
    DiscardingReceptor receptor;

    ResidentPeak resident;
    resident.Reset();
    std::chrono::duration<double> spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const KroResult result = session.Transfer(receptor);
        spent += std::chrono::steady_clock::now() - start;
        if (result != kKroOk) return state.SkipWithError(("TransferPixels failed: " + std::to_string(result)).c_str());
    }
    const double megapixels = static_cast<double>(side) * side / 1e6;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["Mpix"] = megapixels;
    state.counters["ms_per_Mpix"] = spent.count() * 1e3 / (megapixels * iterations);
    state.counters["file_MB"] = static_cast<double>(document.size()) / 1e6;
    if (const std::int64_t growth = resident.PeakGrowth(); growth >= 0) {
        state.counters["rss_peak_MB"] = static_cast<double>(growth) / 1e6;
    }
}

void BM_GeneratedComposite(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    std::string error;
    const Bytes document = GeneratedDocument(side, error);
    if (document.empty()) return state.SkipWithError(error.c_str());
    MeasureComposite(state, document, side);
}

// The same for a photo-like RGB PackBits composite (bench/BenchDocuments.h),
// whose rows are mostly short literals rather than the generator's long runs.
void BM_PhotoComposite(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    MeasureComposite(state, RgbDocument(side, Coding::PackBits), side);
}

BENCHMARK(BM_GeneratedComposite)
    ->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(30000)->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PhotoComposite)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bench
