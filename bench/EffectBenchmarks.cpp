// The layer styles' kernels on one 3000 x 3000 layer (a soft-edged disc,
// straight float RGBA), drawn in bands of 256 rows as the compositor's hooks
// draw them: each effect alone (an inner smooth bevel among them), and a
// typical style (drop shadow, stroke, colour overlay, inner shadow). Items are the layer's pixels; a style's
// cost per layer is held against BM_DecodeLayers20's per layer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "render/effects/StyledLayer.h"

namespace bench {
namespace {

// Times the drawing of layer styles. Each benchmark fills a LayerEffects and hands it to Run,
// which walks the one shared StyledScene band by band through DrawStyledLayer. The scene is built
// once, on first use, and reused by every benchmark here, so its layer pixels must stay unchanged.
constexpr std::int32_t kSize = 3000;
constexpr std::int32_t kBandRows = 256;

// The layer covers the full 3000 x 3000 square, but the backdrop holds just one band of 256 rows,
// reused for each band. rect must stay declared before layer, whose size is computed from it.
struct StyledScene {
    PlaneRect rect{0, 0, kSize, kSize};
    std::vector<float> layer = std::vector<float>(rect.Area() * 4);
    std::vector<float> backdrop = std::vector<float>(static_cast<std::size_t>(kSize) * kBandRows * 4, 1.0f);

    StyledScene() {
        const double centre = kSize / 2.0, radius = kSize * 0.4;
        for (std::int32_t y = 0; y < kSize; ++y) {
            for (std::int32_t x = 0; x < kSize; ++x) {
                float* p = &layer[(static_cast<std::size_t>(y) * kSize + x) * 4];
                const double d = std::hypot(x - centre, y - centre);
                p[0] = 0.3f, p[1] = 0.5f, p[2] = 0.7f;
                // Alpha falls from 1 to 0 across the last pixel inside the radius of 1200: at
                // distance 1199.5 it is 0.5, at 1200 or beyond 0. The colour is the same
                // everywhere, even where alpha is 0.
                p[3] = static_cast<float>(std::clamp(radius - d, 0.0, 1.0));
            }
        }
    }
    static StyledScene& Get() {
        static StyledScene scene;
        return scene;
    }
};

StyleColour Black() { return StyleColour{}; }

void Run(benchmark::State& state, const LayerEffects& effects) {
    StyledScene& scene = StyledScene::Get();
    const StyleSurroundings around{scene.rect, scene.rect, 120, {}};
    const LayerPixels pixels{ColourSpace::Rgb, scene.layer.data(), scene.rect};
    // Sized once for a full band, outside the timed loop, so no iteration pays for this
    // allocation.
    std::vector<float> scratch(StyleScratchFloats(effects, {0, 0, kSize, kBandRows}, ColourSpace::Rgb));
    for (auto _ : state) {
        for (std::int32_t top = 0; top < kSize; top += kBandRows) {
            // 3000 is not a multiple of 256: eleven full bands reach row 2816, and the last has
            // 184 rows.
            const PlaneRect band{0, top, kSize, std::min(kBandRows, kSize - top)};
            // Each band gets the start of the same backdrop, and nothing here refills it between
            // bands or iterations.
            DrawStyledLayer(effects, around, LayerBlend{}, pixels, nullptr, scene.backdrop.data(), band, scratch);
        }
        benchmark::DoNotOptimize(scene.backdrop.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{kSize} * kSize);
}

ShadowEffect Shadow(double size) {
    ShadowEffect shadow;
    // The trailing space pads the key to four characters.
    shadow.blend = {true, FourCharacterKey("mul "), 0.75};
    shadow.colour = Black();
    shadow.distance = 5;
    shadow.size = size;
    return shadow;
}

void BM_StyleDropShadow(benchmark::State& state) {
    LayerEffects effects;
    // The argument sets only the size; the distance stays 5.
    effects.dropShadows.push_back(Shadow(static_cast<double>(state.range(0))));
    Run(state, effects);
}
BENCHMARK(BM_StyleDropShadow)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_StyleStroke(benchmark::State& state) {
    LayerEffects effects;
    StrokeEffect stroke;
    stroke.blend = {true, FourCharacterKey("norm"), 1};
    stroke.size = static_cast<double>(state.range(0));
    effects.strokes.push_back(stroke);
    Run(state, effects);
}
BENCHMARK(BM_StyleStroke)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_StyleBevel(benchmark::State& state) {
    LayerEffects effects;
    BevelEffect bevel;
    bevel.enabled = true;
    bevel.size = static_cast<double>(state.range(0));
    bevel.highlight = {true, FourCharacterKey("scrn"), 0.75};
    bevel.highlightColour = StyleColour{StyleColourModel::kRgb, {1, 1, 1, 0}};
    bevel.shadow = {true, FourCharacterKey("mul "), 0.75};
    bevel.shadowColour = Black();
    effects.bevels.push_back(bevel);
    Run(state, effects);
}
BENCHMARK(BM_StyleBevel)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_StyleTypical(benchmark::State& state) {
    LayerEffects effects;
    effects.dropShadows.push_back(Shadow(10));
    StrokeEffect stroke;
    stroke.blend = {true, FourCharacterKey("norm"), 1};
    stroke.size = 3;
    effects.strokes.push_back(stroke);
    effects.colourOverlays.push_back({{true, FourCharacterKey("norm"), 0.5}, Black()});
    // Same blend, colour and distance as the drop shadow, at half its size.
    ShadowEffect inner = Shadow(5);
    effects.innerShadows.push_back(inner);
    Run(state, effects);
}
BENCHMARK(BM_StyleTypical)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
