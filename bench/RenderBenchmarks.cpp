// The compositor's kernels: one 4096-pixel row of a layer composited onto an
// opaque backdrop, per mode, in RGB at 8, 16 and 32 bits and, for a mode of
// each group, in gray and CMYK. Figures are bytes of the layer's row (colour
// and alpha) per second, to be held against the decoding of the same rows
// (BM_DecodePackBits, BM_ReadChannelRow): rendering should cost less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/BenchDocuments.h"
#include "bench/TypicalStyle.h"
#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "hostkit/Stream.h"
#include "render/BlendMode.h"
#include "render/CompositeRow.h"
#include "render/LayerDecode.h"
#include "render/RenderDocument.h"

namespace bench {
namespace {

constexpr std::size_t kPixels = 4096;

// Photo-like samples: a random walk per channel; the source's alpha mostly
// opaque with soft edges and holes, the backdrop's opaque.
template <typename Sample>
std::vector<Sample> Row(int channels, bool source, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> step(-0.02f, 0.02f);
    std::vector<float> level(channels, 0.5f);
    std::vector<Sample> row;
    const float top = std::is_same_v<Sample, float> ? 1.0f : std::is_same_v<Sample, std::uint8_t> ? 255.0f : 65535.0f;
    for (std::size_t i = 0; i < kPixels; ++i) {
        for (int c = 0; c < channels; ++c) {
            level[c] = std::min(1.0f, std::max(0.0f, level[c] + step(random)));
            row.push_back(static_cast<Sample>(level[c] * top));
        }
        const std::size_t phase = i % 512;
        const float alpha = !source ? 1.0f : phase < 448 ? 1.0f : phase < 480 ? (480 - phase) / 32.0f : 0.0f;
        row.push_back(static_cast<Sample>(alpha * top));
    }
    return row;
}

template <typename Sample>
void BM_CompositeRow(benchmark::State& state, BlendMode mode, ColourSpace space) {
    const int colours = ColourChannelsOf(space);
    const std::vector<Sample> source = Row<Sample>(colours, true, 1);
    const std::vector<Sample> backdrop = Row<Sample>(colours, false, 2);
    std::vector<Sample> target = backdrop;
    const LayerBlend blend{mode, 0.9f, 0.8f, FillRule::AsPhotoshop, 5};
    for (auto _ : state) {
        std::memcpy(target.data(), backdrop.data(), backdrop.size() * sizeof(Sample));
        CompositeRow(space, blend, {0, 0}, source.data(), static_cast<const Sample*>(nullptr), target.data(), kPixels);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size() * sizeof(Sample)));
}

std::string KeyName(BlendMode mode) {
    std::string name;
    const std::uint32_t key = KeyOfBlendMode(mode);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((key >> shift) & 0xFF);
        if (c != ' ') name += c;
    }
    return name;
}

// A mode of each group: plain, separable arithmetic, a light, a fill-before
// mode, a whole-colour mode.
constexpr BlendMode kGroupModes[] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::SoftLight,
                                     BlendMode::ColourDodge, BlendMode::Colour};

const bool kRegistered = [] {
    for (BlendMode mode : AllBlendModes()) {
        const std::string name = "BM_CompositeRow/" + KeyName(mode);
        benchmark::RegisterBenchmark((name + "/rgb8").c_str(), BM_CompositeRow<std::uint8_t>, mode, ColourSpace::Rgb);
        benchmark::RegisterBenchmark((name + "/rgb16").c_str(), BM_CompositeRow<std::uint16_t>, mode, ColourSpace::Rgb);
        benchmark::RegisterBenchmark((name + "/rgb32").c_str(), BM_CompositeRow<float>, mode, ColourSpace::Rgb);
    }
    for (BlendMode mode : kGroupModes) {
        const std::string name = "BM_CompositeRow/" + KeyName(mode);
        benchmark::RegisterBenchmark((name + "/gray8").c_str(), BM_CompositeRow<std::uint8_t>, mode, ColourSpace::Gray);
        benchmark::RegisterBenchmark((name + "/cmyk8").c_str(), BM_CompositeRow<std::uint8_t>, mode, ColourSpace::Cmyk);
    }
    return true;
}();

// A whole document: 20 photo-like layers with soft-edged transparency over a
// 3000 x 3000 canvas (PackBits), parsed once. BM_DecodeLayers20 decodes every
// layer as the compositor does (the pixel output, into the working form);
// BM_RenderDocument20 renders the document, that decoding included. What
// compositing costs is the difference, to be held against the decoding.
// BM_RenderStyledDocument20 renders the same layers with the typical style
// (bench/TypicalStyle.h) on every fourth: its cost beyond BM_DecodeLayers20
// is compositing and effects.
// One document is held at a time (each is about 700 MB).
struct LayeredSession {
    static constexpr std::int32_t kSize = 3000;
    static constexpr std::int32_t kLayers = 20;
    static constexpr std::int32_t kStyledEvery = 4;
    hostkit::Environment env;
    std::shared_ptr<Bytes> bytes;
    hostkit::Stream* stream = nullptr;
    CPS30Document document{kPSDDialect};
    DocumentStream* documentStream = nullptr;
    bool parsed = false;

    explicit LayeredSession(bool styled)
        : bytes(std::make_shared<Bytes>(styled ? StyledLayeredPhotoDocument(kSize, kLayers, TypicalStyleBlock(), kStyledEvery)
                                               : LayeredPhotoDocument(kSize, kLayers))) {
        stream = hostkit::Stream::Create(env.sharedAccounting(), hostkit::MemoryBacking(*bytes, bytes));
        stream->Open(0, 0);
        document.AttachServices(&env.handles(), &env.memory(), &env.host());
        documentStream = new DocumentStream(DocumentStream::Borrowing(stream));
        parsed = document.ParseDocument(*documentStream) == kKroOk;
    }
    ~LayeredSession() {
        delete documentStream;
        stream->Close();
        stream->Release();
    }
    LayeredSession(const LayeredSession&) = delete;
    LayeredSession& operator=(const LayeredSession&) = delete;

    static LayeredSession& Get(bool styled = false) {
        static std::unique_ptr<LayeredSession> session;
        static bool heldStyled = false;
        if (!session || heldStyled != styled) {
            session.reset();
            session = std::make_unique<LayeredSession>(styled);
            heldStyled = styled;
        }
        return *session;
    }
};

class DiscardedRows final : public RenderedRows {
public:
    KroResult PutRows(std::int32_t, std::int32_t, const std::uint8_t* rows, std::size_t) override {
        benchmark::DoNotOptimize(rows);
        return kKroOk;
    }
};

void BM_DecodeLayers20(benchmark::State& state) {
    LayeredSession& session = LayeredSession::Get();
    if (!session.parsed) return state.SkipWithError("the document does not parse");
    WorkForm form;
    WorkFormOf(session.document, &form);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < session.document.layerCount; ++i) {
            WorkImage<std::uint8_t> image(session.document.handles);
            if (DecodeLayer(session.document, *session.documentStream, i, form, DecodeChoice{false}, image) != kKroOk)
                return state.SkipWithError("a layer does not decode");
            benchmark::DoNotOptimize(image.Held());
        }
    }
    state.SetItemsProcessed(state.iterations() * session.document.layerCount);
}
BENCHMARK(BM_DecodeLayers20)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RenderDocument20(benchmark::State& state) {
    LayeredSession& session = LayeredSession::Get();
    if (!session.parsed) return state.SkipWithError("the document does not parse");
    DiscardedRows rows;
    for (auto _ : state) {
        RenderReport report;
        if (RenderComposite(session.document, *session.documentStream, RenderOptions{}, rows, &report) != kKroOk)
            return state.SkipWithError("the document does not render");
    }
    state.SetItemsProcessed(state.iterations() * session.document.layerCount);
}
BENCHMARK(BM_RenderDocument20)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The rows' FNV-1a hash, so that a change to the kernels can be seen to keep every pixel.
class HashedRows final : public RenderedRows {
public:
    KroResult PutRows(std::int32_t, std::int32_t, const std::uint8_t* rows, std::size_t bytes) override {
        for (std::size_t i = 0; i < bytes; ++i) hash = (hash ^ rows[i]) * 16777619u;
        return kKroOk;
    }
    std::uint32_t hash = 2166136261u;
};

// Every styled layer's style drawn whole: none reported undrawn. The
// counter `pixels_hash` is the hash of one rendering's rows.
void BM_RenderStyledDocument20(benchmark::State& state) {
    LayeredSession& session = LayeredSession::Get(true);
    if (!session.parsed) return state.SkipWithError("the document does not parse");
    HashedRows hashed;
    if (RenderComposite(session.document, *session.documentStream, RenderOptions{}, hashed, nullptr) != kKroOk)
        return state.SkipWithError("the document does not render");
    state.counters["pixels_hash"] = hashed.hash;
    DiscardedRows rows;
    for (auto _ : state) {
        RenderReport report;
        if (RenderComposite(session.document, *session.documentStream, RenderOptions{}, rows, &report) != kKroOk)
            return state.SkipWithError("the document does not render");
        if (report.skippedFeatures != 0 || report.undrawnStyle != 0)
            return state.SkipWithError("a style is not drawn whole");
    }
    state.SetItemsProcessed(state.iterations() * session.document.layerCount);
}
BENCHMARK(BM_RenderStyledDocument20)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace bench
