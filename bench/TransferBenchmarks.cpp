// Whole transfers through the loaded module, as a host runs them: TransferPixels
// of 4096 x 4096 documents held in memory into a receptor that copies each row.
// Each reports the bytes per second of delivered pixels, the same run's memcpy
// of those bytes, their ratio, and what the transfer held in memory at its peak.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/CopyingReceptor.h"
#include "bench/ModuleSession.h"
#include "host/KroRecords.h"

namespace bench {
namespace {

struct TransferCase {
    Document document;
    std::int32_t layer;  // ModuleSession::kCompositeImage or a layer index
    std::int32_t pixelType;
    ModuleSession::Module module = ModuleSession::Module::PS30;
};

constexpr ModuleSession::Module kLater = ModuleSession::Module::PSD;

// Host memory held at the peak of one transfer beyond what the reader holds
// between operations, and the growth of the resident set over it.
void ReportPeakMemory(benchmark::State& state, ModuleSession& session, CopyingReceptor& receptor) {
    hostkit::Environment& environment = session.environment();
    const std::uint64_t idle = environment.handles().LiveBytes() + environment.memory().LiveBytes();
    ResidentPeak resident;
    resident.Reset();
    if (session.Transfer(receptor) != kKroOk) return;
    const std::int64_t residentGrowth = resident.PeakGrowth();
    const std::uint64_t peak = environment.handles().PeakBytes() + environment.memory().PeakBytes();
    const double delivered = static_cast<double>(receptor.DeliveredBytes());
    state.counters["host_peak_MB"] = static_cast<double>(peak - idle) / 1e6;
    state.counters["over_image_KB"] = (static_cast<double>(peak - idle) - delivered) / 1e3;
    if (residentGrowth >= 0) state.counters["rss_peak_MB"] = static_cast<double>(residentGrowth) / 1e6;
}

void BM_Transfer(benchmark::State& state, TransferCase transfer) {
    const Bytes& document = GetDocument(transfer.document);
    ModuleSession session(transfer.module);
    if (!session.Ok()) return state.SkipWithError(session.Error().c_str());
    if (session.Attach(document) != kKroOk) return state.SkipWithError("SetDataObject failed");
    if (session.Select(transfer.layer) != kKroOk) return state.SkipWithError("SelectLayer failed");
    CopyingReceptor receptor(transfer.pixelType);
    if (KroResult first = session.Transfer(receptor); first != kKroOk) {  // also sizes the receptor's image
        const std::string why = "TransferPixels failed: " + std::to_string(first);
        return state.SkipWithError(why.c_str());
    }

    std::chrono::duration<double> spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const KroResult result = session.Transfer(receptor);
        spent += std::chrono::steady_clock::now() - start;
        if (result != kKroOk) return state.SkipWithError("TransferPixels failed");
    }

    const std::uint64_t delivered = receptor.DeliveredBytes();
    const double perTransfer = spent.count() / static_cast<double>(state.iterations());
    const double memcpySeconds = MemcpySeconds(delivered);
    const double pixels = static_cast<double>(receptor.Format().width) * receptor.Format().height;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * delivered));
    state.counters["Mpix/s"] = benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
    state.counters["memcpy_GB/s"] = static_cast<double>(delivered) / memcpySeconds / 1e9;
    state.counters["x_memcpy"] = perTransfer / memcpySeconds;
    state.counters["file_MB"] = static_cast<double>(document.size()) / 1e6;
    ReportPeakMemory(state, session, receptor);
}

BENCHMARK_CAPTURE(BM_Transfer, RgbRaw_to_RGB, TransferCase{Document::RgbRaw, -1, kPixelType_RGB24});
BENCHMARK_CAPTURE(BM_Transfer, RgbPackBits_to_RGB, TransferCase{Document::RgbPackBits, -1, kPixelType_RGB24});
BENCHMARK_CAPTURE(BM_Transfer, RgbPackBits_to_RGBA, TransferCase{Document::RgbPackBits, -1, kPixelType_RGBA32});
BENCHMARK_CAPTURE(BM_Transfer, MaskedLayer_to_RGBA, TransferCase{Document::MaskedLayer, 0, kPixelType_RGBA32});
BENCHMARK_CAPTURE(BM_Transfer, CmykPackBits_to_RGB, TransferCase{Document::CmykPackBits, -1, kPixelType_RGB24});
BENCHMARK_CAPTURE(BM_Transfer, IndexedPackBits_to_RGB,
                  TransferCase{Document::IndexedPackBits, -1, kPixelType_RGB24});
BENCHMARK_CAPTURE(BM_Transfer, Rgb16Raw_to_RGB48, TransferCase{Document::Rgb16Raw, -1, kPixelType_RGB48});
// Later documents through the second module: a 16-bit layer coded as ZIP with
// prediction beside the same layer in PackBits, and 32-bit floats.
BENCHMARK_CAPTURE(BM_Transfer, Rgb16LayerZip_to_RGB48,
                  TransferCase{Document::Rgb16LayerZipPredicted, 0, kPixelType_RGB48, kLater});
BENCHMARK_CAPTURE(BM_Transfer, Rgb16LayerZip_to_RGBA,
                  TransferCase{Document::Rgb16LayerZipPredicted, 0, kPixelType_RGBA32, kLater});
BENCHMARK_CAPTURE(BM_Transfer, Rgb16LayerPackBits_to_RGB48,
                  TransferCase{Document::Rgb16LayerPackBits, 0, kPixelType_RGB48, kLater});
BENCHMARK_CAPTURE(BM_Transfer, Rgb16LayerPackBits_to_RGBA,
                  TransferCase{Document::Rgb16LayerPackBits, 0, kPixelType_RGBA32, kLater});
BENCHMARK_CAPTURE(BM_Transfer, Rgb32Raw_to_RGB48, TransferCase{Document::Rgb32Raw, -1, kPixelType_RGB48, kLater});
// The same composites through the second module, which delivers them a band
// of rows at a time; and an 8000 x 8000 16-bit composite, whose host_peak_MB
// is the module's memory for it.
BENCHMARK_CAPTURE(BM_Transfer, Later_RgbPackBits_to_RGB,
                  TransferCase{Document::RgbPackBits, -1, kPixelType_RGB24, kLater});
BENCHMARK_CAPTURE(BM_Transfer, Later_RgbPackBits_to_RGBA,
                  TransferCase{Document::RgbPackBits, -1, kPixelType_RGBA32, kLater});
BENCHMARK_CAPTURE(BM_Transfer, Later_Rgb16Raw_to_RGB48,
                  TransferCase{Document::Rgb16Raw, -1, kPixelType_RGB48, kLater});
BENCHMARK_CAPTURE(BM_Transfer, Later_Rgb16PackBitsLarge_to_RGB48,
                  TransferCase{Document::Rgb16PackBitsLarge, -1, kPixelType_RGB48, kLater})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The reference on its own line of the table: memcpy of an RGB and an RGBA image's bytes.
void BM_Memcpy(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> from(bytes, 7), to(bytes, 9);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy)->Arg(std::int64_t{kImageSize} * kImageSize * 3)->Arg(std::int64_t{kImageSize} * kImageSize * 4);

// Attaching a document of 1,000 layers: SetDataObject parses the whole structure.
void BM_Parse1000Layers(benchmark::State& state) {
    const Bytes& document = GetDocument(Document::ThousandLayers);
    ModuleSession session;
    if (!session.Ok()) return state.SkipWithError(session.Error().c_str());
    for (auto _ : state) {
        if (session.Attach(document) != kKroOk) return state.SkipWithError("SetDataObject failed");
    }
    state.counters["layers"] = 1000;
}
BENCHMARK(BM_Parse1000Layers)->Unit(benchmark::kMillisecond);

// Listing them: CountLayers and every layer's property list.
void BM_List1000Layers(benchmark::State& state) {
    const Bytes& document = GetDocument(Document::ThousandLayers);
    ModuleSession session;
    if (!session.Ok()) return state.SkipWithError(session.Error().c_str());
    if (session.Attach(document) != kKroOk) return state.SkipWithError("SetDataObject failed");
    for (auto _ : state) {
        std::int32_t count = 0;
        if (session.ListLayers(&count) != kKroOk || count != 1000) return state.SkipWithError("listing failed");
    }
}
BENCHMARK(BM_List1000Layers)->Unit(benchmark::kMillisecond);

// The last of the 1,000 layers: finding its data must not cost more than a walk over the records.
void BM_TransferLastOf1000Layers(benchmark::State& state) {
    const Bytes& document = GetDocument(Document::ThousandLayers);
    ModuleSession session;
    if (!session.Ok()) return state.SkipWithError(session.Error().c_str());
    if (session.Attach(document) != kKroOk || session.Select(999) != kKroOk)
        return state.SkipWithError("SetDataObject or SelectLayer failed");
    CopyingReceptor receptor(kPixelType_RGBA32);
    for (auto _ : state) {
        if (session.Transfer(receptor) != kKroOk) return state.SkipWithError("TransferPixels failed");
    }
}
BENCHMARK(BM_TransferLastOf1000Layers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
