// The later formats' kernels on their own: ZIP channel rows through
// ZipRowInflater (with zlib and with ISA-L) beside zlib's own uncompress of the
// same streams (a 4096 x 4096 16-bit RGB channel set, photo-like), the same
// channels as one composite's stream read side by side through resumed
// readers or front to back, the 32-bit float to 16-bit rows, the
// sRGB quantizer's set-up, and Lab to sRGB at 8 and 16 bits. Figures are bytes
// per second of rows or samples delivered (and, for Lab, ns a pixel).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/BenchSupport.h"
#include "document/DocumentStream.h"
#include "hostkit/Accounting.h"
#include "hostkit/Handles.h"
#include "hostkit/Stream.h"
#include "pixels/ZipChannelStreams.h"
#include "pixels/LabKernels.h"
#include "pixels/SrgbQuantizer.h"
#include "pixels/ZipRows.h"
#include "tests/support/SpanByteSource.h"
#include "tests/support/SrgbFormula.h"

namespace bench {
namespace {

constexpr std::int32_t kSide = kImageSize;
constexpr std::size_t kWideRowBytes = 2 * static_cast<std::size_t>(kSide);

// The writer's side of prediction for 16-bit rows.
Bytes PredictWords(const Bytes& samples) {
    // samples must hold whole rows: the inner loop runs a full kWideRowBytes from each start
    // without checking the size again.
    Bytes out(samples.size());
    for (std::size_t row = 0; row < samples.size(); row += kWideRowBytes) {
        // Starting each row from 0 stores its first word unchanged, so a row can be decoded
        // without the one above.
        unsigned previous = 0;
        for (std::size_t i = row; i < row + kWideRowBytes; i += 2) {
            const unsigned v = (unsigned{samples[i]} << 8) | samples[i + 1];
            // The difference wraps modulo 65536, so a fall in value still fits 16 bits: 0x0100
            // followed by 0x00FF gives 0xFFFF, and adding that to 0x0100 modulo 65536 returns
            // 0x00FF.
            const unsigned delta = (v - previous) & 0xFFFFu;
            out[i] = static_cast<std::uint8_t>(delta >> 8);
            out[i + 1] = static_cast<std::uint8_t>(delta);
            previous = v;
        }
    }
    return out;
}

Bytes Compress(const Bytes& raw) {
    // size goes in as the room in out and comes back as the length written. compressBound gives
    // the worst case, so the stream fits even when the data does not shrink; the resize then cuts
    // the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

// Three channels' zlib streams, plain or predicted.
const std::vector<Bytes>& Streams(bool predicted) {
    static const auto make = [](bool predict) {
        std::vector<Bytes> streams;
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            const Bytes samples = PhotoPlane16(kSide, kSide, seed).samples;
            streams.push_back(Compress(predict ? PredictWords(samples) : samples));
        }
        return streams;
    };
    // Both sets are built on the first call, whichever is asked for, and live until the process
    // ends, so the returned reference stays valid. Callers fetch their streams before the timed
    // loop, which keeps compression out of the figures.
    static const std::vector<Bytes> plain = make(false);
    static const std::vector<Bytes> withPrediction = make(true);
    return predicted ? withPrediction : plain;
}

// 3 x 8192 x 4096 = 100,663,296 bytes; 64-bit because the total for 22 iterations already passes
// the range of a signed 32-bit integer.
constexpr std::int64_t kChannelSetBytes = 3 * static_cast<std::int64_t>(kWideRowBytes) * kSide;

// The rows of the same streams through each inflater backend (0 zlib, 1 ISA-L).
void BM_ZipRowInflater(benchmark::State& state) {
    const bool predicted = state.range(0) != 0;
    const auto backend = static_cast<InflaterBackend>(state.range(1));
    if (!HasInflaterBackend(backend)) {
        state.SkipWithError("this build has no such inflater");
        return;
    }
    const std::vector<Bytes>& streams = Streams(predicted);
    hostkit::Handles handles;
    Bytes row(kWideRowBytes);
    ZipChannelShape shape;
    shape.width = kSide;
    shape.depth = 16;
    shape.rows = kSide;
    shape.predicted = predicted;
    for (auto _ : state) {
        for (const Bytes& stream : streams) {
            psdtest::SpanByteSource source(stream);
            ZipRowInflater inflater(source, stream.size(), shape, ZipWork{&handles, backend});
            for (std::int32_t y = 0; y < kSide; ++y) {
                if (inflater.ReadRow(row.data()) != ZipResult::Ok) state.SkipWithError("inflate failed");
            }
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kChannelSetBytes);
}
BENCHMARK(BM_ZipRowInflater)
    ->ArgNames({"predicted", "isal"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The three channels as one composite's stream (predicted).
const Bytes& CompositeStream() {
    static const Bytes stream = [] {
        Bytes samples;
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            const Bytes plane = PhotoPlane16(kSide, kSide, seed).samples;
            samples.insert(samples.end(), plane.begin(), plane.end());
        }
        return Compress(PredictWords(samples));
    }();
    return stream;
}

// A composite's channels read side by side, 64 rows of each in turn, through
// one reader per channel resumed where its channel begins (the first pass
// included), through each backend; beside it (readers:0) the same rows read
// front to back by one inflater, as one channel after another.
void BM_ZipCompositeChannels(benchmark::State& state) {
    const bool readers = state.range(0) != 0;
    const auto backend = static_cast<InflaterBackend>(state.range(1));
    if (!HasInflaterBackend(backend)) {
        state.SkipWithError("this build has no such inflater");
        return;
    }
    const Bytes& stream = CompositeStream();
    hostkit::Handles handles;
    Bytes row(kWideRowBytes);
    hostkit::Stream* host = hostkit::Stream::Create(hostkit::Accounting::Make(), hostkit::MemoryBacking(stream, nullptr));
    host->Open(0, 1);
    {
        DocumentStream document = DocumentStream::Borrowing(host);
        StreamedChannel shared;
        shared.stream = &document;
        shared.length = stream.size();
        shared.width = kSide;
        shared.depth = 16;
        shared.rows = 3 * std::int64_t{kSide};
        shared.handles = &handles;
        for (auto _ : state) {
            if (!readers) {
                psdtest::SpanByteSource source(stream);
                ZipRowInflater inflater(source, stream.size(), ZipChannelShape{kSide, 16, shared.rows, true},
                                        ZipWork{&handles, backend});
                for (std::int64_t y = 0; y < shared.rows; ++y) {
                    if (inflater.ReadRow(row.data()) != ZipResult::Ok) state.SkipWithError("inflate failed");
                }
                continue;
            }
            std::unique_ptr<StreamedRows> channels[3];
            if (OpenZipChannelStreams(shared, true, 3, kSide, channels, backend) != kKroOk) state.SkipWithError("open failed");
            for (std::int32_t y0 = 0; y0 < kSide; y0 += 64) {
                for (auto& channel : channels) {
                    for (std::int32_t y = y0; y < y0 + 64; ++y) {
                        if (channel->NextRow(row.data()) != kKroOk) state.SkipWithError("inflate failed");
                    }
                }
            }
            benchmark::DoNotOptimize(row.data());
        }
    }
    host->Close();
    host->Release();
    state.SetBytesProcessed(state.iterations() * kChannelSetBytes);
}
BENCHMARK(BM_ZipCompositeChannels)
    ->ArgNames({"readers", "isal"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// zlib's own inflate of the same streams, each into one buffer of the channel.
void BM_ZlibUncompress(benchmark::State& state) {
    // With predicted streams the output is still the deltas: zlib knows nothing of the prediction,
    // so no time goes into summing them back into samples.
    const std::vector<Bytes>& streams = Streams(state.range(0) != 0);
    Bytes channel(kWideRowBytes * kSide);
    for (auto _ : state) {
        for (const Bytes& stream : streams) {
            // uncompress reads the capacity from size and writes the output length back, so it is
            // set again for each stream.
            uLongf size = static_cast<uLongf>(channel.size());
            if (uncompress(channel.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) {
                state.SkipWithError("uncompress failed");
            }
            benchmark::DoNotOptimize(channel.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kChannelSetBytes);
}
BENCHMARK(BM_ZlibUncompress)->ArgName("predicted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Rows of big-endian floats, mostly in [0, 1], a few above and below.
Bytes FloatRows(std::int32_t rows) {
    const Plane photo = PhotoPlane16(kSide, rows, 9);
    Bytes out;
    out.reserve(photo.samples.size() * 2);
    for (std::size_t i = 0; i < photo.samples.size(); i += 2) {
        // A word of 30000 gives 0.5 - 0.02 = 0.48, squared 0.2304; the largest, 65535, gives about
        // 1.072, squared about 1.15, just past 1.
        const float value = static_cast<float>((photo.samples[i] << 8) | photo.samples[i + 1]) / 60000.0f - 0.02f;
        const auto bits = std::bit_cast<std::uint32_t>(value * value);
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return out;
}

constexpr std::int32_t kFloatRows = 64;

void BM_FloatRowToWide(benchmark::State& state) {
    const bool throughCurve = state.range(0) != 0;
    const Bytes floats = FloatRows(kFloatRows);
    // Made before the loop, so its cost stays out of these figures; BM_SrgbQuantizerMake times it
    // alone.
    const auto curve = SrgbQuantizer::Make(65535);
    std::vector<std::uint16_t> samples(kSide);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(kSide);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kFloatRows; ++y) {
            FloatRowToWide(floats.data() + y * rowBytes, kSide, throughCurve ? curve.get() : nullptr, samples.data());
            benchmark::DoNotOptimize(samples.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kFloatRows * kSide * 2);
}
BENCHMARK(BM_FloatRowToWide)->ArgName("curve")->Arg(0)->Arg(1);

// The same rows by the formula with a pow per sample, for comparison.
void BM_FloatRowToWideByFormula(benchmark::State& state) {
    const Bytes floats = FloatRows(kFloatRows);
    std::vector<std::uint16_t> samples(kSide);
    for (auto _ : state) {
        for (std::size_t i = 0; i < floats.size() / 4; ++i) {
            // The bytes are widened to unsigned 32-bit before the shift: a top byte of 128 or more
            // would not fit a signed int once shifted by 24.
            const float f = std::bit_cast<float>((std::uint32_t{floats[4 * i]} << 24) | (std::uint32_t{floats[4 * i + 1]} << 16) |
                                                 (std::uint32_t{floats[4 * i + 2]} << 8) | floats[4 * i + 3]);
            // The index wraps after 4096 samples, so the output stays one row long, as in
            // BM_FloatRowToWide.
            samples[i % samples.size()] = static_cast<std::uint16_t>(SrgbLevelByFormula(UnitInterval(f), 65535));
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetBytesProcessed(state.iterations() * kFloatRows * kSide * 2);
}
BENCHMARK(BM_FloatRowToWideByFormula);

void BM_SrgbQuantizerMake(benchmark::State& state) {
    // The result is a temporary, so letting go of it is timed along with making it.
    for (auto _ : state) benchmark::DoNotOptimize(SrgbQuantizer::Make(static_cast<std::uint32_t>(state.range(0))));
}
BENCHMARK(BM_SrgbQuantizerMake)->Arg(255)->Arg(65535)->Unit(benchmark::kMillisecond);

// Lab rows of one 4096-pixel line, photo-like (the channels of a photo plane
// taken as L, a and b: smooth, often out of the sRGB gamut) or noise (every
// pixel's samples at random: the worst case for the tables' caching).
// per_pixel (seconds) is the figure to hold against the budget of 8 ns a pixel.
template <typename Sample>
void LabRows(benchmark::State& state) {
    constexpr bool kWide = sizeof(Sample) == 2;
    const bool noise = state.range(0) != 0;
    const auto convert = LabToRgb::Make(kWide ? 16 : 8);
    const Plane photo = PhotoPlane16(kSide, 3, 5);
    std::mt19937 random(7);
    std::array<std::vector<Sample>, 3> lab, rgb;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint8_t* row = photo.samples.data() + c * kWideRowBytes;
        for (std::int32_t x = 0; x < kSide; ++x) {
            const unsigned word = noise ? random() & 0xFFFFu : (unsigned{row[2 * x]} << 8) | row[2 * x + 1];
            lab[c].push_back(static_cast<Sample>(kWide ? word : word >> 8));
        }
        rgb[c].resize(kSide);
    }
    const std::array<Sample*, 3> outputs = {rgb[0].data(), rgb[1].data(), rgb[2].data()};
    for (auto _ : state) {
        if constexpr (kWide) {
            convert->Row16(lab[0].data(), lab[1].data(), lab[2].data(), kSide, outputs);
        } else {
            convert->Row8(lab[0].data(), lab[1].data(), lab[2].data(), kSide, outputs);
        }
        benchmark::DoNotOptimize(rgb[0].data());
    }
    state.SetBytesProcessed(state.iterations() * kSide * 3 * static_cast<std::int64_t>(sizeof(Sample)));
    state.counters["per_pixel"] =
        benchmark::Counter(kSide, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_LabToRgb8(benchmark::State& state) { LabRows<std::uint8_t>(state); }
void BM_LabToRgb16(benchmark::State& state) { LabRows<std::uint16_t>(state); }
BENCHMARK(BM_LabToRgb8)->ArgName("noise")->Arg(0)->Arg(1);
BENCHMARK(BM_LabToRgb16)->ArgName("noise")->Arg(0)->Arg(1);

}  // namespace
}  // namespace bench
