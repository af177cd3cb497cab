/*
 * Converts finished buffer rows in place: Lab to RGB, colours un-matted from white, and five
 * stored ink samples to RGBA. Prepare takes the layout's choices and must succeed before Run,
 * which applies them to one row per call. The Lab step works through planes_, a scratch block
 * shared by the calls, so one object runs one row at a time.
 */
#include "pixels/PixelPasses.h"

#include <new>

#include "pixels/ColourKernels.h"

bool PixelPasses::Prepare(const OutputLayout& layout, std::int32_t width) {
    width_ = static_cast<std::size_t>(width > 0 ? width : 0);
    components_ = layout.components;
    componentBytes_ = layout.componentBytes;
    // The alpha needs at least one colour before it and must lie inside the pixel, or un-matting
    // stays off.
    unmatteAlpha_ = layout.unmatteAlpha >= 1 && layout.unmatteAlpha < components_ ? layout.unmatteAlpha : -1;
    unmatteInks_ = layout.unmatteInks;
    // Any() does not look at this flag; DeliveredLayout sets it together with unmatteAlpha 4,
    // which makes Any() true.
    inksToRgba_ = layout.inksToRgba && components_ == 5;
    if (!layout.labToRgb || components_ < 3) return true;
    lab_ = LabToRgb::Make(componentBytes_ == 2 ? 16 : 8);
    return lab_ != nullptr && planes_.Allocate(6 * std::uint64_t{width_} * static_cast<std::uint64_t>(componentBytes_));
}

void PixelPasses::Run(std::uint8_t* row) const {
    // Lab first: un-matting works on the converted colours.
    if (componentBytes_ == 2) {
        auto* pixels = reinterpret_cast<std::uint16_t*>(row);  // the buffer is aligned for 16-bit access
        if (lab_) LabRow(pixels);
        if (unmatteAlpha_ >= 0) UnmatteRow(pixels);
        // Last, because it repacks the row to four components while UnmatteRow steps by five.
        if (inksToRgba_) InksToRgba(pixels);
        return;
    }
    if (lab_) LabRow(row);
    if (unmatteAlpha_ >= 0) UnmatteRow(row);
    if (inksToRgba_) InksToRgba(row);
}

template <typename Sample>
void PixelPasses::LabRow(Sample* pixels) const {
    auto* planes = reinterpret_cast<Sample*>(planes_.Data());
    Sample* in[3] = {planes, planes + width_, planes + 2 * width_};
    const std::array<Sample*, 3> out = {planes + 3 * width_, planes + 4 * width_, planes + 5 * width_};
    const auto step = static_cast<std::size_t>(components_);
    for (std::size_t i = 0; i < width_; ++i)
        for (std::size_t c = 0; c < 3; ++c) in[c][i] = pixels[step * i + c];
    if constexpr (sizeof(Sample) == 2) lab_->Row16(in[0], in[1], in[2], width_, out);
    else lab_->Row8(in[0], in[1], in[2], width_, out);
    for (std::size_t i = 0; i < width_; ++i)
        for (std::size_t c = 0; c < 3; ++c) pixels[step * i + c] = out[c][i];
}

// C, M, Y, K, A to R, G, B, A, each ink multiplied by the black; pixel i's
// four components land before (or on) its five, front to back.
template <typename Sample>
void PixelPasses::InksToRgba(Sample* pixels) const {
    // Each pixel's five samples are read before its four are written: pixel 1 reads samples 5 to 9
    // and writes 4 to 7, over its own inks but short of pixel 2's, which start at 10.
    for (std::size_t i = 0; i < width_; ++i) {
        const Sample* inks = pixels + 5 * i;
        const Sample c = inks[0], m = inks[1], y = inks[2], k = inks[3], a = inks[4];
        Sample* rgba = pixels + 4 * i;
        rgba[0] = MultiplyLevels(c, k);
        rgba[1] = MultiplyLevels(m, k);
        rgba[2] = MultiplyLevels(y, k);
        rgba[3] = a;
    }
}

template <typename Sample>
void PixelPasses::UnmatteRow(Sample* pixels) const {
    constexpr std::uint32_t kMaximum = sizeof(Sample) == 2 ? 65535u : 255u;
    const auto step = static_cast<std::size_t>(components_);
    const auto alpha = static_cast<std::size_t>(unmatteAlpha_);
    // Inks are delivered as amounts: un-matted as the file stores them.
    const std::uint32_t flip = unmatteInks_ ? kMaximum : 0;
    for (std::size_t i = 0; i < width_; ++i) {
        Sample* pixel = pixels + step * i;
        for (std::size_t c = 0; c < alpha; ++c) {
            // An 8-bit ink amount of 55 is un-matted as 200, and the result is flipped back to an
            // amount.
            const std::uint32_t stored = flip ? flip - pixel[c] : pixel[c];
            const std::uint32_t level = UnmatteLevel(stored, pixel[alpha], kMaximum);
            pixel[c] = static_cast<Sample>(flip ? flip - level : level);
        }
    }
}
