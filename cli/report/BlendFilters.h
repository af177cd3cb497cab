// Blend modes CSS has no mix-blend-mode for (linear burn, subtract, linear
// light, vivid light, pin light, hard mix, divide, darker and lighter colour),
// made of SVG filter primitives: the page applies such a filter to the
// backdrop behind an empty element at the layer's place, with the layer's
// image brought in by feImage, so the filter sees both the colours below and
// the layer's, as the mode needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace psd30 {

// The base a layer is clipped to: its image at its place relative to the layer's.
struct BlendFilterClip {
    std::string url;
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};

struct BlendFilterImage {
    std::string url;  // the layer's image, as a relative URL
    std::int64_t width = 0, height = 0;
    double opacity = 1;  // the layer's, 0-1
    std::optional<BlendFilterClip> clip;
};

bool HasBlendFilter(std::int32_t key);

// The <filter> element with this id that blends the image onto the backdrop
// by the mode of the blend key, or nothing for a mode it does not make.
std::optional<std::string> BlendFilter(std::int32_t key, const std::string& id, const BlendFilterImage& image);

}  // namespace psd30
