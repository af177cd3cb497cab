// The rendered composite's offer, its delivered format for the type chosen,
// and the conversion of its rows into that format.
#include "pixels/RenderedComposite.h"

#include <cstring>
#include <limits>
#include <optional>

#include "pixels/ColorModes.h"
#include "pixels/FormatAdjust.h"

namespace {

// Row sizes are carried as 32-bit signed values, so a longer row cannot be described and is
// refused.
constexpr std::int64_t kLargestRow = std::numeric_limits<std::int32_t>::max();

// How a stored composite's type is made from the rendered image, with the
// format it is delivered in; nothing for a type the rendered image cannot be
// (a file's own palette, bits, or a layout with further channels).
std::optional<RenderedTarget> TargetFor(const CPS30Document& document, std::int32_t type, const KroPixelFormat& stored,
                                        KroPixelFormat& adjusted) {
    // `adjusted` is written even when the type is refused, so callers pass a scratch copy and use
    // it only on success.
    adjusted = stored;
    AdjustFormat(document, type, &adjusted);
    const ColorModeRule* rule = ColorModeRuleFor(document.file);
    // Without a colour mode rule both flags stay false, which refuses the indexed and ink types
    // but still allows the RGB ones.
    const bool grayRamp = rule != nullptr && rule->palette == PaletteSource::kGrayRamp;
    const bool inks = rule != nullptr && rule->inks && rule->colourChannels == 4;
    const std::int16_t components = adjusted.componentsPerPixel;
    const bool narrow = adjusted.bitsPerComponent == 8;
    // The type alone does not decide: the component count and depth that AdjustFormat produced
    // must also fit. An RGB24 format that came out with four components, for example, falls
    // through to nothing.
    switch (type) {
    case kPixelType_RGB24:
        if (components == 3 && narrow) return RenderedTarget::kRgb;
        break;
    case kPixelType_RGBA32:
        if (components == 4 && narrow) return RenderedTarget::kRgba;
        break;
    case kPixelType_RGB48:
        // This type covers two layouts, so the component count chooses between flattening onto
        // white (3) and keeping the alpha (4).
        if (adjusted.bitsPerComponent == 16 && (components == 3 || components == 4))
            return components == 3 ? RenderedTarget::kRgb : RenderedTarget::kRgba;
        break;
    case kPixelType_Indexed8:
        if (grayRamp && components == 1 && narrow) return RenderedTarget::kGray;
        break;
    case kPixelType_IndexedAlpha:
        if (grayRamp && components == 2 && narrow) return RenderedTarget::kGrayAlpha;
        break;
    case kPixelType_CMYK:
        if (inks && narrow && (components == 4 || components == 5))
            return components == 4 ? RenderedTarget::kInks : RenderedTarget::kInksAlpha;
        break;
    default: break;
    }
    return std::nullopt;
}

// Bytes in a row without padding, or nothing when they exceed kLargestRow. The product is formed
// in 64 bits so that it can be compared before narrowing: 1000 pixels of 4 wide components give
// 8000. A negative width counts as zero.
std::optional<std::int32_t> RowBytes(std::int32_t width, std::int32_t components, bool wide) {
    const std::int64_t bytes = std::int64_t{width < 0 ? 0 : width} * components * (wide ? 2 : 1);
    if (bytes > kLargestRow) return std::nullopt;
    return static_cast<std::int32_t>(bytes);
}

// The RGBA type's format: the document's size and resolution, four components.
void SetRgbaFormat(const CPS30Document& document, const KroPixelFormat& stored, KroPixelFormat* format) {
    *format = stored;
    const bool wide = RendersWideSamples(document);
    format->pixelType = RenderedRgbaType(document);
    format->componentsPerPixel = 4;
    format->bitsPerComponent = wide ? 16 : 8;
    // A row too long to describe is recorded as 0 here; AdjustRenderedFormat computes the size
    // again and refuses it.
    format->rowBytes = RowBytes(stored.width, 4, wide).value_or(0);
    format->paletteCount = 0;
}

// `index` counts samples, not bytes. A wide sample is copied out in the machine's byte order, so
// the row needs no 16-bit alignment.
std::uint32_t Load(const std::uint8_t* samples, std::size_t index, bool wide) {
    if (!wide) return samples[index];
    std::uint16_t value = 0;
    std::memcpy(&value, samples + 2 * index, 2);
    return value;
}

// The counterpart of Load. A value too large for the sample loses its high bits, so it must be
// brought to the output depth first.
void Store(std::uint8_t* samples, std::size_t index, std::uint32_t value, bool wide) {
    if (!wide) {
        samples[index] = static_cast<std::uint8_t>(value);
        return;
    }
    const auto sample = static_cast<std::uint16_t>(value);
    std::memcpy(samples + 2 * index, &sample, 2);
}

}  // namespace

bool RendersWideSamples(const CPS30Document& document) { return document.file.header.depth > 8; }

std::int32_t RenderedRgbaType(const CPS30Document& document) {
    return RendersWideSamples(document) ? kPixelType_RGB48 : kPixelType_RGBA32;
}

// Puts the rendered RGBA type first, then those stored types that TargetFor can make, in their
// stored order, up to four in all. `format` describes that first type.
void OfferRenderedComposite(const CPS30Document& document, const KroPixelFormat& stored, KroPixelTypeCount storedCount,
                            const KroPixelTypeList& storedList, KroPixelFormat* format, KroPixelTypeCount* count,
                            KroPixelTypeList* list) {
    const std::int32_t first = RenderedRgbaType(document);
    KroPixelTypeList offer{};
    KroPixelTypeCount offered = 0;
    offer.pixelTypes[offered++] = first;
    // Keeps the loop within the four entries read from the stored list, whatever count was passed.
    const int stored4 = storedCount < 0 ? 0 : (storedCount > 4 ? 4 : storedCount);
    for (int k = 0; k < stored4 && offered < 4; ++k) {
        const std::int32_t type = storedList.pixelTypes[k];
        KroPixelFormat adjusted{};
        // The RGBA type already leads the list, so a stored entry equal to it is skipped rather
        // than offered twice.
        if (type != first && TargetFor(document, type, stored, adjusted)) offer.pixelTypes[offered++] = type;
    }
    SetRgbaFormat(document, stored, format);
    *list = offer;
    *count = offered;
}

// Settles the delivered format and the layout that ConvertRenderedRow works from. `layout` is
// written only on success, while `format` may already have changed when the row size check fails.
KroResult AdjustRenderedFormat(const CPS30Document& document, std::int32_t chosen, const KroPixelFormat& stored,
                               KroPixelFormat* format, RenderedLayout* layout) {
    RenderedLayout made;
    made.wideInput = RendersWideSamples(document);
    made.width = stored.width;
    if (chosen == RenderedRgbaType(document)) {
        SetRgbaFormat(document, stored, format);
        made.target = RenderedTarget::kRgba;
        made.wideOutput = made.wideInput;
    } else {
        KroPixelFormat adjusted{};
        const std::optional<RenderedTarget> target = TargetFor(document, chosen, stored, adjusted);
        // Leaves before `format` is touched, since the adjustment was made in a local copy.
        if (!target) return kKroErr_BadFormat;
        *format = adjusted;
        made.target = *target;
        made.wideOutput = adjusted.bitsPerComponent == 16;
    }
    // The rendered input has four components whatever is delivered: a 100-pixel row at 8 bits
    // reads 400 bytes and, as RGB24, writes 300.
    const std::optional<std::int32_t> input = RowBytes(made.width, 4, made.wideInput);
    const std::optional<std::int32_t> output = RowBytes(made.width, format->componentsPerPixel, made.wideOutput);
    // The converter writes pixels back to back, so a format whose rowBytes differs from the packed
    // size, through padding for instance, is refused.
    if (!input || !output || *output != format->rowBytes) return kKroErr_BadFormat;
    made.inputRowBytes = *input;
    made.outputRowBytes = *output;
    *layout = made;
    return kKroOk;
}

// Converts one row. It checks no sizes, so `rendered` must hold inputRowBytes and `delivered`
// outputRowBytes of a layout that AdjustRenderedFormat accepted.
void ConvertRenderedRow(const RenderedLayout& layout, const std::uint8_t* rendered, std::uint8_t* delivered) {
    const bool wideIn = layout.wideInput;
    const bool wideOut = layout.wideOutput;
    const std::uint64_t full = wideIn ? 65535 : 255;
    // 16-bit samples delivered in 8 bits keep their high byte, as the stored composite's do.
    const auto narrow = [&](std::uint64_t v) { return static_cast<std::uint32_t>(wideIn && !wideOut ? v >> 8 : v); };
    // Blends a sample onto white by its alpha, at input depth and rounded to nearest: c = 100 with
    // a = 128 gives (12800 + 32385 + 127) / 255 = 177. Alpha 0 gives full white and full alpha
    // returns c unchanged.
    const auto overWhite = [&](std::uint64_t c, std::uint64_t a) {
        return (c * a + full * (full - a) + full / 2) / full;
    };
    // A negative width becomes zero before the cast, which would otherwise turn it into a huge
    // unsigned count.
    const std::size_t width = static_cast<std::size_t>(layout.width < 0 ? 0 : layout.width);
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint64_t r = Load(rendered, 4 * x, wideIn);
        const std::uint64_t g = Load(rendered, 4 * x + 1, wideIn);
        const std::uint64_t b = Load(rendered, 4 * x + 2, wideIn);
        const std::uint64_t a = Load(rendered, 4 * x + 3, wideIn);
        switch (layout.target) {
        case RenderedTarget::kRgba:
            for (std::size_t c = 0; c < 4; ++c) {
                Store(delivered, 4 * x + c, narrow(Load(rendered, 4 * x + c, wideIn)), wideOut);
            }
            break;
        // Targets without an alpha component are flattened, since transparency could not be
        // delivered; those with one keep their colours unblended.
        case RenderedTarget::kRgb:
            Store(delivered, 3 * x, narrow(overWhite(r, a)), wideOut);
            Store(delivered, 3 * x + 1, narrow(overWhite(g, a)), wideOut);
            Store(delivered, 3 * x + 2, narrow(overWhite(b, a)), wideOut);
            break;
        // Only the red sample supplies the gray value; green and blue are not consulted.
        case RenderedTarget::kGray: Store(delivered, x, narrow(overWhite(r, a)), wideOut); break;
        case RenderedTarget::kGrayAlpha:
            Store(delivered, 2 * x, narrow(r), wideOut);
            Store(delivered, 2 * x + 1, narrow(a), wideOut);
            break;
        case RenderedTarget::kInks:
            Store(delivered, 4 * x, narrow(overWhite(r, a)), wideOut);
            Store(delivered, 4 * x + 1, narrow(overWhite(g, a)), wideOut);
            Store(delivered, 4 * x + 2, narrow(overWhite(b, a)), wideOut);
            // The fourth ink is constant at full. A wholly transparent pixel therefore comes out
            // with all four inks at full, as the blend puts the other three there.
            Store(delivered, 4 * x + 3, narrow(full), wideOut);
            break;
        case RenderedTarget::kInksAlpha:
            Store(delivered, 5 * x, narrow(r), wideOut);
            Store(delivered, 5 * x + 1, narrow(g), wideOut);
            Store(delivered, 5 * x + 2, narrow(b), wideOut);
            Store(delivered, 5 * x + 3, narrow(full), wideOut);
            // Alpha follows the four inks as the fifth component, which is why the pixel stride
            // here is 5.
            Store(delivered, 5 * x + 4, narrow(a), wideOut);
            break;
        }
    }
}
