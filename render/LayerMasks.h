// A layer's masks as the compositor applies them: the user mask, or for a
// layer that also has a vector mask the vector mask's pixels and the pixel
// mask stored apart, each over its own rectangle with its default colour
// outside, weakened by its density and softened by its feather, multiplied.
// A vector mask the file stores no pixels of is rasterized from its path.
#pragma once

#include <cstdint>

#include "document/DocumentStream.h"
#include "document/LayerRenderInfo.h"
#include "document/PS30Document.h"
#include "render/LayerDecode.h"
#include "render/WorkImage.h"

template <typename Sample>
class LayerMasks {
public:
    explicit LayerMasks(IKroHandles* handles) : first_(handles), second_(handles) {}

    // Decodes the enabled masks of layer `index`. Density and feather of the
    // later format go with the user mask, or with the vector mask's pixels
    // where the first mask is those (rendered from the vector mask).
    // `described`: the layer's pixels are drawn from its fill's description
    // (render/DescribedFill.h), not its stored ones.
    KroResult Load(CPS30Document& document, DocumentStream& stream, std::int32_t index, const LayerRenderInfo& info,
                   const WorkForm& form, bool described);

    bool Any() const { return firstUsed_ || secondUsed_; }
    // The masks' product for `count` pixels from (x, y).
    void Row(std::int32_t x, std::int32_t y, std::int32_t count, Sample* out) const;

private:
    struct Shape {
        std::uint8_t outside = 255;  // the default colour, as a level of 255
        float density = 1.0f;
        bool invert = false;
    };
    KroResult LoadOne(CPS30Document& document, DocumentStream& stream, std::int32_t index, std::int32_t channelId,
                      const LayerMaskShape& stored, std::uint8_t density, double feather, const WorkForm& form,
                      WorkImage<Sample>& image, Shape& shape, bool& used);
    // The vector mask rasterized from its path, where no pixels of it are stored.
    KroResult LoadPath(CPS30Document& document, DocumentStream& stream, std::int32_t index, const LayerRenderInfo& info,
                       WorkImage<Sample>& image, Shape& shape, bool& used);
    static void Apply(const WorkImage<Sample>& image, const Shape& shape, std::int32_t x, std::int32_t y,
                      std::int32_t count, Sample* out, bool multiply);

    WorkImage<Sample> first_, second_;
    Shape firstShape_, secondShape_;
    bool firstUsed_ = false, secondUsed_ = false;
};

// Softens a one-sample image by a Gaussian whose sigma is the feather radius
// (sampled at whole pixels; three box blurs where the radius is very large),
// over its rectangle widened by the blur's reach as far as it can reach the
// canvas (outside: `outside`, a level of 255).
template <typename Sample>
KroResult FeatherMask(WorkImage<Sample>& image, double feather, std::uint8_t outside, IKroHandles* handles,
                      const PixelRect& canvas);
