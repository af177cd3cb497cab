// Passes over whole pixels once every channel of a row is stored: conversions
// that need all of a pixel's components at once (Lab to RGB, un-matting from
// white). Chosen once per transfer from the delivered layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/HostHandle.h"
#include "pixels/LabKernels.h"
#include "pixels/OutputLayout.h"

class PixelPasses {
public:
    // The sample rows a Lab pass works in come from the handle service.
    explicit PixelPasses(IKroHandles* handles) : planes_(handles) {}
    // Makes what the layout's passes need for rows of `width` pixels; false
    // when memory is short.
    bool Prepare(const OutputLayout& layout, std::int32_t width);
    bool Any() const { return lab_ != nullptr || unmatteAlpha_ >= 0; }
    // Runs the passes over one buffer row, in place; a row of stored inks
    // becomes RGBA at the row's start.
    void Run(std::uint8_t* row) const;

private:
    template <typename Sample>
    void LabRow(Sample* pixels) const;
    template <typename Sample>
    void UnmatteRow(Sample* pixels) const;
    template <typename Sample>
    void InksToRgba(Sample* pixels) const;

    std::unique_ptr<LabToRgb> lab_;
    HostHandle planes_;  // three input and three output sample rows
    std::size_t width_ = 0;
    std::int32_t components_ = 0;
    std::int32_t componentBytes_ = 1;
    std::int32_t unmatteAlpha_ = -1;  // un-matting: components before it, by it
    bool unmatteInks_ = false;
    bool inksToRgba_ = false;
};
