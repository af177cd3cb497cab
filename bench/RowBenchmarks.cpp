// The row path on its own, linked with the plug-in's objects: PackBits decoding
// of rows of three kinds, ReadChannelRow from an in-memory stream, and each
// branch of StoreChannelRow into a 4096 x 4096 pixel buffer. Figures are bytes
// per second of samples produced (decoding) or stored (storing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/BenchSupport.h"
#include "document/DocumentStream.h"
#include "document/PS30Document.h"
#include "hostkit/Accounting.h"
#include "hostkit/Stream.h"
#include "pixels/ChannelStore.h"
#include "pixels/PackBits.h"
#include "pixels/PixelSink.h"
#include "pixels/RowDecoder.h"

namespace bench {
namespace {

constexpr std::int32_t kWidth = kImageSize;
constexpr std::int32_t kRows = kImageSize;

// A channel's rows, PackBits-coded, with each row's place in the coded bytes.
struct CodedRows {
    Bytes coded;
    std::vector<std::size_t> starts;  // rows + 1 offsets
    std::size_t rawBytes = 0;
};

CodedRows CodeRows(const Plane& plane) {
    CodedRows rows;
    rows.starts.push_back(0);
    for (std::int32_t y = 0; y < plane.height; ++y) {
        EncodePackBits({plane.samples.data() + static_cast<std::size_t>(y) * plane.width,
                        static_cast<std::size_t>(plane.width)},
                       rows.coded);
        rows.starts.push_back(rows.coded.size());
    }
    rows.rawBytes = plane.samples.size();
    return rows;
}

// Rows of one- and two-byte literals between three-byte repeats: the most
// headers per decoded byte that real files show.
Plane ShortLiteralPlane() {
    Plane plane{kWidth, kRows, 1, Bytes(static_cast<std::size_t>(kWidth) * kRows)};
    std::uint32_t state = 12345;
    std::size_t i = 0;
    while (i < plane.samples.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t literal = 1 + ((state >> 16) & 1);
        for (std::size_t k = 0; k < literal && i < plane.samples.size(); ++k)
            plane.samples[i++] = static_cast<std::uint8_t>(state >> (8 + 4 * k));
        const auto repeated = static_cast<std::uint8_t>((state >> 24) | 1);
        for (std::size_t k = 0; k < 3 && i < plane.samples.size(); ++k) plane.samples[i++] = repeated;
    }
    return plane;
}

// Long flat stretches, a change every 300 or so pixels: runs of the full 128.
Plane LongRunPlane() {
    Plane plane{kWidth, kRows, 1, Bytes(static_cast<std::size_t>(kWidth) * kRows)};
    for (std::size_t i = 0; i < plane.samples.size(); ++i) plane.samples[i] = static_cast<std::uint8_t>(i / 300);
    return plane;
}

enum class RowKind { ShortLiterals, LongRuns, PhotoLike };

const CodedRows& GetCodedRows(RowKind kind) {
    static const CodedRows shortLiterals = CodeRows(ShortLiteralPlane());
    static const CodedRows longRuns = CodeRows(LongRunPlane());
    static const CodedRows photoLike = CodeRows(PhotoPlane(kWidth, kRows, 1));
    switch (kind) {
    case RowKind::ShortLiterals: return shortLiterals;
    case RowKind::LongRuns: return longRuns;
    case RowKind::PhotoLike: break;
    }
    return photoLike;
}

void BM_DecodePackBits(benchmark::State& state, RowKind kind) {
    const CodedRows& rows = GetCodedRows(kind);
    std::vector<std::uint8_t> out(kWidth);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kRows; ++y) {
            const std::size_t start = rows.starts[y];
            DecodePackBits(rows.coded.data() + start, rows.starts[y + 1] - start, out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows.rawBytes));
    state.counters["coded_%"] = 100.0 * static_cast<double>(rows.coded.size()) / static_cast<double>(rows.rawBytes);
}
BENCHMARK_CAPTURE(BM_DecodePackBits, short_literals, RowKind::ShortLiterals);
BENCHMARK_CAPTURE(BM_DecodePackBits, long_runs, RowKind::LongRuns);
BENCHMARK_CAPTURE(BM_DecodePackBits, photo_like, RowKind::PhotoLike);

// The reference for the row benchmarks: one 4096-byte copy per row, in cache.
void BM_RowMemcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(kWidth, 3), to(kWidth);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kRows; ++y) {
            std::memcpy(to.data(), from.data(), kWidth);
            benchmark::DoNotOptimize(to.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kRows);
}
BENCHMARK(BM_RowMemcpy);

// ReadChannelRow over a whole channel held in an in-memory stream.
void BM_ReadChannelRow(benchmark::State& state, bool packBits) {
    const CodedRows& rows = GetCodedRows(RowKind::PhotoLike);
    static const Plane raw = PhotoPlane(kWidth, kRows, 1);
    const Bytes& bytes = packBits ? rows.coded : raw.samples;
    hostkit::Stream* stream = hostkit::Stream::Create(hostkit::Accounting::Make(),
                                                      hostkit::MemoryBacking(bytes, nullptr));
    stream->Open(0, 0);
    DocumentStream documentStream = DocumentStream::Borrowing(stream);
    const RowSampleForm form{PS30RowDecoder(packBits ? 1 : 0), 8, 1, false};
    std::vector<std::uint8_t> packed(2 * kWidth), samples(2 * kWidth);
    for (auto _ : state) {
        stream->SetPosition(0);
        for (std::int32_t y = 0; y < kRows; ++y) {
            const auto count = static_cast<std::uint32_t>(packBits ? rows.starts[y + 1] - rows.starts[y] : kWidth);
            const std::uint8_t* out = nullptr;
            if (ReadChannelRow(documentStream, form, packed.data(), samples.data(), count, kWidth, &out) != kKroOk)
                return state.SkipWithError("ReadChannelRow failed");
            benchmark::DoNotOptimize(out);
        }
    }
    stream->Close();
    stream->Release();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kRows);
}
BENCHMARK_CAPTURE(BM_ReadChannelRow, raw, false);
BENCHMARK_CAPTURE(BM_ReadChannelRow, packbits_photo_like, true);

// One branch of StoreChannelRow: a whole channel of samples stored into an
// interleaved buffer of `components` components (already prepared, touched).
// The buffer holds every row of the image (each channel a pass over memory, as
// a whole-image read does) or a band of 32 rows that the rows cycle through
// (what the store costs while the pixel rows stay in cache).
struct StoreCase {
    StoreOp op;
    std::int32_t components;
    std::int32_t component;
    bool combine;
    std::int32_t bufferRows;
};

void BM_StoreChannelRow(benchmark::State& state, StoreCase store) {
    static const Plane samples = PhotoPlane(kWidth, kRows, 7);
    static const std::vector<std::uint8_t> colorTable = [] {
        std::vector<std::uint8_t> table(768);
        for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 7);
        return table;
    }();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * store.bufferRows * store.components, 128);
    PixelSink sink;
    sink.base = pixels.data();
    sink.width = kWidth;
    sink.height = store.bufferRows;
    sink.components = store.components;
    sink.colorTable = colorTable.data();
    sink.preparedRows = store.bufferRows;
    ChannelStore how;
    how.op = store.op;
    how.component = store.component;
    how.combine = store.combine;
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kRows; ++y) {
            StoreChannelRow(sink, how, y % store.bufferRows,
                            samples.samples.data() + static_cast<std::size_t>(y) * kWidth, kWidth, 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kRows);
    state.counters["pixel_bytes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kRows * store.components,
                           benchmark::Counter::kIsRate);
}

#define PS30_STORE_BENCHMARK(name, op, components, component, combine)                                   \
    BENCHMARK_CAPTURE(BM_StoreChannelRow, name/image, StoreCase{op, components, component, combine, kRows}); \
    BENCHMARK_CAPTURE(BM_StoreChannelRow, name/band32, StoreCase{op, components, component, combine, 32})

PS30_STORE_BENCHMARK(plain_rgb, StoreOp::kComponent, 3, 1, false);
PS30_STORE_BENCHMARK(plain_rgba, StoreOp::kComponent, 4, 1, false);
PS30_STORE_BENCHMARK(expand_rgb, StoreOp::kExpandTable, 3, 0, false);
PS30_STORE_BENCHMARK(expand_rgba, StoreOp::kExpandTable, 4, 0, false);
PS30_STORE_BENCHMARK(cmyk_fold_black, StoreOp::kFoldBlack, 3, 3, false);
PS30_STORE_BENCHMARK(alpha_multiply, StoreOp::kComponent, 4, 3, true);
PS30_STORE_BENCHMARK(bits_to_rgb, StoreOp::kBitsToRGB, 3, 0, false);

}  // namespace
}  // namespace bench
