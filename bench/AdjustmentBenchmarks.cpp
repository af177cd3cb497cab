// The adjustment kernels: one 4096-pixel row adjusted in place, per kind, in
// RGB at 8, 16 and 32 bits. Figures are bytes of the row (colour and alpha)
// per second, to be held against the compositing of the same row
// (BM_CompositeRow) and its decoding: an adjustment layer costs a copy of
// what lies below, its kernel and one composite.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "render/adjustments/AdjustRow.h"

namespace bench {
namespace {

constexpr std::size_t kPixels = 4096;

// Photo-like samples: a random walk per channel, opaque.
template <typename Sample>
std::vector<Sample> Row(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-0.02, 0.02);
    double level[3] = {0.5, 0.4, 0.6};
    const double top = std::is_same_v<Sample, float> ? 1.0 : std::is_same_v<Sample, std::uint8_t> ? 255.0 : 65535.0;
    std::vector<Sample> row;
    for (std::size_t i = 0; i < kPixels; ++i) {
        for (double& l : level) {
            l = std::min(1.0, std::max(0.0, l + step(random)));
            row.push_back(static_cast<Sample>(l * top));
        }
        row.push_back(static_cast<Sample>(top));
    }
    return row;
}

template <typename Sample>
void BM_AdjustRow(benchmark::State& state, const Adjustment& adjustment) {
    const std::vector<Sample> source = Row<Sample>(1);
    std::vector<Sample> row = source;
    for (auto _ : state) {
        std::memcpy(row.data(), source.data(), source.size() * sizeof(Sample));
        AdjustRow(adjustment, ColourSpace::Rgb, row.data(), kPixels);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size() * sizeof(Sample)));
}

// A 33-point lookup as a sampled profile gives: each channel mixed with the
// others a little and warmed.
ColourLookupAdjustment WarmingLookup() {
    ColourLookupAdjustment lookup;
    lookup.size = 33;
    for (int b = 0; b < 33; ++b) {
        for (int g = 0; g < 33; ++g) {
            for (int r = 0; r < 33; ++r) {
                const float rgb[3] = {r / 32.0f, g / 32.0f, b / 32.0f};
                lookup.table.push_back(std::min(1.0f, 0.9f * rgb[0] + 0.1f * rgb[1] + 0.05f));
                lookup.table.push_back(0.1f * rgb[0] + 0.85f * rgb[1] + 0.05f * rgb[2]);
                lookup.table.push_back(0.8f * rgb[2] * rgb[2] + 0.1f * rgb[1]);
            }
        }
    }
    return lookup;
}

// Settings of each kind as a panel would leave them, none an identity.
std::vector<Adjustment> Kinds() {
    LevelsAdjustment levels;
    levels.records[0] = {10, 240, 5, 250, 140};
    levels.records[1].gamma100 = 80;
    CurvesAdjustment curves;
    curves.curves[0].present = true;
    curves.curves[0].pointCount = 4;
    curves.curves[0].points[0] = {0, 0};
    curves.curves[0].points[1] = {64, 50};
    curves.curves[0].points[2] = {192, 210};
    curves.curves[0].points[3] = {255, 255};
    HueSaturationAdjustment hue;
    hue.master = {20, -30, 10};
    BrightnessContrastAdjustment brightness;
    brightness.brightness = 20;
    brightness.contrast = 15;
    ColourBalanceAdjustment balance;
    balance.shift[1][0] = 30;
    balance.preserveLuminosity = true;
    ChannelMixerAdjustment mixer;
    mixer.outputCount = 4;
    mixer.weights[0][0] = mixer.weights[1][1] = mixer.weights[2][2] = 90;
    mixer.weights[0][1] = 10;
    SelectiveColourAdjustment selective;
    selective.inks[0][0] = 20;
    selective.inks[7][3] = 10;
    PhotoFilterAdjustment filter;
    filter.colour[0] = 67;
    filter.colour[1] = 32;
    filter.colour[2] = 50;
    filter.density = 25;
    filter.preserveLuminosity = true;
    ExposureAdjustment exposure;
    exposure.exposure = 0.5f;
    exposure.gamma = 1.1f;
    GradientMapAdjustment map;
    map.stopCount = 3;
    map.stops[1].location = 2048;
    map.stops[1].components[0] = 65535;
    map.stops[2].location = 4096;
    map.stops[2].components[2] = 65535;
    VibranceAdjustment vibrance;
    vibrance.vibrance = 30;
    vibrance.saturation = 10;
    BlackAndWhiteAdjustment bw;
    return {levels, curves, hue, brightness, balance, mixer, selective, filter, exposure, map, InvertAdjustment{},
            PosterizeAdjustment{5}, ThresholdAdjustment{128}, vibrance, bw, WarmingLookup()};
}

const bool kRegistered = [] {
    for (const Adjustment& adjustment : Kinds()) {
        std::string name = std::string("BM_AdjustRow/") + AdjustmentName(adjustment);
        for (char& c : name) {
            if (c == ' ' || c == '&') c = '_';
        }
        benchmark::RegisterBenchmark((name + "/rgb8").c_str(), BM_AdjustRow<std::uint8_t>, adjustment);
        benchmark::RegisterBenchmark((name + "/rgb16").c_str(), BM_AdjustRow<std::uint16_t>, adjustment);
        benchmark::RegisterBenchmark((name + "/rgb32").c_str(), BM_AdjustRow<float>, adjustment);
    }
    return true;
}();

}  // namespace
}  // namespace bench
